#pragma once

#include "api/natives/storage/SqlEngine.h"
#include "api/natives/storage/SqlOperation.h"

#include <cstdint>
#include <string>
#include <vector>

namespace api {

// The connection's own operations besides plain texts: open, close, attach and re-key.

class SqlOpenOperation final : public SqlOperation {
public:
    SqlOpenOperation(SQLConnectionObject& connection, vm::VMObject* responder, SqlOpenRequest request);
    Kind kind() const override { return Kind::open; }
    void body() override;
    void report() override;

private:
    const SqlOpenRequest request_;
};

class SqlCloseOperation final : public SqlOperation {
public:
    SqlCloseOperation(SQLConnectionObject& connection, vm::VMObject* responder, sqlite3* db);
    Kind kind() const override { return Kind::close; }
    void body() override;
    void report() override;

private:
    sqlite3* const db_;
};

class SqlAttachOperation final : public SqlOperation {
public:
    SqlAttachOperation(SQLConnectionObject& connection, vm::VMObject* responder, std::string path, bool fileExisted,
                       std::string schemaName, bool hasKey, std::vector<uint8_t> key);
    Kind kind() const override { return Kind::attach; }
    void body() override;
    void report() override;

private:
    const std::string path_;
    const bool fileExisted_;
    const std::string schemaName_;
    const bool hasKey_;
    const std::vector<uint8_t> key_;
};

class SqlRekeyOperation final : public SqlOperation {
public:
    SqlRekeyOperation(SQLConnectionObject& connection, vm::VMObject* responder, std::vector<uint8_t> key);
    Kind kind() const override { return Kind::rekey; }
    void body() override;

private:
    const std::vector<uint8_t> key_;
};

} // namespace api
