#include "api/natives/storage/SQLStatementObject.h"

#include "api/natives/net/NetText.h"
#include "api/natives/net/ScriptCalls.h"
#include "api/natives/storage/SQLConnectionObject.h"
#include "api/natives/storage/SqlExecuteOperation.h"
#include "api/natives/system/ResponderObject.h"

#include "platform/host/core/Utf8.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "vm/abc/AtomHashtable.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DateObject.h"
#include "vm/objects/DateTime.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace api {

namespace {

constexpr int32_t kStatementPropertyWhileExecuting = 3106;
constexpr int32_t kStatementNextWhenComplete = 3107;
constexpr int32_t kStatementTextNotSet = 3108;
constexpr int32_t kStatementConnectionNotSet = 3109;
constexpr int32_t kStatementWhileExecuting = 3110;
constexpr int32_t kStatementNotOpen = 3104;
constexpr int32_t kStatementNullObjectReference = 1009;

// Into storage an earlier capture left, keeping what it allocated.
void unitsInto(vm::String* text, std::u16string& out)
{
    const auto length = size_t(text->length());
    if (text->is8Bit()) {
        const uint8_t* chars = text->chars8();
        out.resize(length);
        std::copy(chars, chars + length, out.begin());
    } else {
        out.assign(text->chars16(), length);
    }
}

std::u16string unitsOf(vm::String* text)
{
    std::u16string units;
    if (text)
        unitsInto(text, units);
    return units;
}

// A name stored a byte a unit with every unit ASCII is its own UTF-8.
void utf8NameInto(vm::String* name, std::string& out)
{
    if (name && name->is8Bit()) {
        const auto* chars = reinterpret_cast<const char*>(name->chars8());
        const auto length = size_t(name->length());
        if (std::all_of(chars, chars + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            out.assign(chars, length);
            return;
        }
    }
    out = platform::host::utf16ToUtf8(unitsOf(name));
}

vm::String* stringOf(vm::VMCore* core, const std::u16string& units)
{
    return core->newStringUTF16(units.data(), int32_t(units.size()));
}

bool isSqlComplete(const std::u16string& text)
{
    return sqlite3_complete16(text.c_str()) > 0;
}

storage::sql::DateParts localFields(double time)
{
    using vm::DateTime;
    const double t = std::trunc(time);
    const double local = t + DateTime::localTZA() + DateTime::daylightSavingTA(t);
    storage::sql::DateParts parts;
    parts.year = int(DateTime::yearFromTime(local));
    parts.month = int(DateTime::monthFromTime(local)) + 1;
    parts.day = int(DateTime::dateFromTime(local));
    parts.hours = int(DateTime::hourFromTime(local));
    parts.minutes = int(DateTime::minFromTime(local));
    parts.seconds = int(DateTime::secFromTime(local));
    parts.milliseconds = int(DateTime::msFromTime(local));
    return parts;
}

} // namespace

SQLStatementObject::SQLStatementObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

SQLStatementObject::~SQLStatementObject()
{
    if (currentOperation)
        currentOperation->release();
    finalizePrepared();
    if (connection_)
        connection_->unlink(this);
    gc::RCObject::clearSlot(&connection_);
    gc::RCObject::clearSlot(&sql_);
    gc::RCObject::clearSlot(&parameters_);
    gc::RCObject::clearSlot(&itemClass_);
    gc::RCObject::clearSlot(&results_);
    gc::RCObject::clearSlot(&currentData_);
    gc::RCObject::clearSlot(&rowNameHolder_);
}

void SQLStatementObject::finalizePrepared()
{
    if (prepared)
        sqlite3_finalize(prepared);
    prepared = nullptr;
    boundParameters.clear();
    needsReset = true;
    statementKind = -1;
    cancelRequested = false;
}

// The connection's finalizer: its count is not this statement's to drop any more.
void SQLStatementObject::forgetConnection()
{
    finalizePrepared();
    connection_ = nullptr;
}

vm::String* SQLStatementObject::get_text()
{
    return sql_ ? sql_ : core()->emptyString();
}

void SQLStatementObject::set_text(vm::String* value)
{
    if (vm::String::equalsNullable(value, get_text()))
        return;
    if (get_executing())
        toplevel()->throwError(vm::kClassIllegalOperationError, kStatementPropertyWhileExecuting);
    finalize_ = prepared != nullptr;
    if (!value)
        toplevel()->throwTypeError(kStatementNullObjectReference);
    std::u16string units = unitsOf(value);
    for (char16_t& unit : units)
        if (unit == u'\r')
            unit = u'\n';
    gc::GC::writeBarrierRC(collector(), this, &sql_, stringOf(core(), units));
    sqlUnits_ = std::make_shared<const std::u16string>(std::move(units));
}

vm::Atom SQLStatementObject::get_parameters()
{
    if (!parameters_)
        clearParameters();
    return parameters_->toAtom();
}

void SQLStatementObject::clearParameters()
{
    vm::ClassClosure* objectClass = toplevel()->getClass(vm::kClassObject);
    vm::Atom argv[1] = {objectClass->toAtom()};
    gc::GC::writeBarrierRC(collector(), this, &parameters_, ScriptCalls::objectOf(objectClass->construct(0, argv)));
}

vm::VMObject* SQLStatementObject::get_sqlConnection()
{
    return connection_;
}

void SQLStatementObject::set_sqlConnection(vm::VMObject* connection)
{
    auto* next = static_cast<SQLConnectionObject*>(connection);
    if (next == connection_)
        return;
    if (connection_)
        connection_->unlink(this);
    // Counted: script may keep only the statement and reach the connection through it.
    gc::GC::writeBarrierRC(collector(), this, &connection_, next);
    if (next)
        next->link(this);
}

vm::VMObject* SQLStatementObject::get_itemClass()
{
    return itemClass_ ? itemClass_ : toplevel()->getClass(vm::kClassObject);
}

void SQLStatementObject::set_itemClass(vm::VMObject* type)
{
    gc::GC::writeBarrierRC(collector(), this, &itemClass_, type);
}

void SQLStatementObject::checkAllowed()
{
    if (!sql_ || sql_->isEmpty())
        toplevel()->throwError(vm::kClassIllegalOperationError, kStatementTextNotSet);
    if (!connection_)
        toplevel()->throwError(vm::kClassIllegalOperationError, kStatementConnectionNotSet);
    if (!connection_->get_connected())
        toplevel()->throwError(vm::kClassIllegalOperationError, kStatementNotOpen);
}

bool SQLStatementObject::isSQLComplete(vm::String* text)
{
    return text && isSqlComplete(unitsOf(text));
}

void SQLStatementObject::execute(int32_t prefetch, vm::VMObject* responder)
{
    if (get_executing())
        toplevel()->throwError(vm::kClassIllegalOperationError, kStatementWhileExecuting);
    checkAllowed();
    // Only a text that replaced a prepared one gets its closing semicolon here.
    if (finalize_ && !isSQLComplete(sql_)) {
        gc::GC::writeBarrierRC(collector(), this, &sql_, core()->concatStrings(sql_, core()->internStringLatin1(";")));
        sqlUnits_ = std::make_shared<const std::u16string>(unitsOf(sql_));
    }
    const bool finalizeFirst = finalize_;
    finalize_ = false;
    executing = true;
    std::vector<SqlParameter> parameters = captureParameters();
    if (!sqlUnits_)
        sqlUnits_ = std::make_shared<const std::u16string>(unitsOf(sql_));
    sqlSubmit(*connection_, new SqlExecuteOperation(*this, *connection_, responder, sqlUnits_, std::move(parameters),
                                                     finalizeFirst, prefetch));
}

void SQLStatementObject::next(int32_t prefetch, vm::VMObject* responder)
{
    if (!get_executing()) {
        vm::String* name = core()->internStringLatin1("SQLStatement.next");
        toplevel()->throwError(vm::kClassIllegalOperationError, kStatementNextWhenComplete, name);
    }
    if (!connection_)
        toplevel()->throwError(vm::kClassIllegalOperationError, kStatementConnectionNotSet);
    executing = true;
    sqlSubmit(*connection_, new SqlExecuteOperation(*this, *connection_, responder, nullptr, {}, false, prefetch));
}

void SQLStatementObject::cancel()
{
    if (!get_executing())
        return;
    if (!connection_ || connection_->synchronous || !currentOperation)
        finalizePrepared();
    if (executing || !needsReset)
        cancelRequested = true;
}

vm::ArrayObject* SQLStatementObject::resultsArray()
{
    if (!results_) {
        auto* arrays = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray));
        gc::GC::writeBarrierRC(collector(), this, &results_, arrays->newArray());
    }
    return results_;
}

// The newest result comes first.
vm::VMObject* SQLStatementObject::getResult()
{
    vm::ArrayObject* results = resultsArray();
    const uint32_t length = results->getLengthProperty();
    if (length == 0)
        return nullptr;
    vm::Atom last = results->getUintProperty(length - 1);
    results->setLengthProperty(length - 1);
    return ScriptCalls::objectOf(last);
}

std::vector<SqlParameter> SQLStatementObject::captureParameters()
{
    std::vector<SqlParameter> captured = std::move(spareParameters_);
    spareParameters_.clear();
    vm::VMObject* parameters = parameters_;
    size_t count = 0;
    if (!parameters) {
        captured.clear();
        return captured;
    }
    vm::VMCore* core = this->core();
    vm::Toplevel* toplevel = this->toplevel();
    for (int32_t index = parameters->nextNameIndex(0); index != 0; index = parameters->nextNameIndex(index)) {
        const vm::Atom key = parameters->nextName(index);
        const vm::Atom value = parameters->nextValue(index);
        SqlParameter& parameter = count < captured.size() ? captured[count] : captured.emplace_back();
        ++count;
        parameter.index = -1;
        parameter.boundIndex = 0;
        parameter.text.clear();
        parameter.bytes.clear();
        if (vm::atomKind(key) == vm::kStringTag || vm::atomIsNullOrUndefined(key)) {
            if (!parameter.name)
                parameter.name.emplace();
            utf8NameInto(core->atomToStringOrNull(key), *parameter.name);
        } else {
            parameter.name.reset();
            parameter.index = int32_t(core->atomToNumber(key));
        }
        const uintptr_t kind = vm::atomKind(value);
        if (vm::DateObject* date = vm::DateObject::fromAtom(value)) {
            parameter.kind = SqlParameter::Kind::date;
            parameter.number = date->value();
            parameter.date = localFields(date->value());
        } else if (kind == vm::kBooleanTag) {
            parameter.kind = SqlParameter::Kind::boolean;
            parameter.integer = value == vm::kTrueAtom ? 1 : 0;
        } else if (kind == vm::kIntegerTag || kind == vm::kDoubleTag) {
            const double number = core->atomToNumber(value);
            if (std::isfinite(number) && number >= -2147483648.0 && number <= 2147483647.0 && number == double(int32_t(number))) {
                parameter.kind = SqlParameter::Kind::integer;
                parameter.integer = int32_t(number);
            } else {
                parameter.kind = SqlParameter::Kind::real;
                parameter.number = number;
            }
        } else if (vm::atomIsNullOrUndefined(value)) {
            parameter.kind = SqlParameter::Kind::null;
        } else if (vm::XMLObject* xml = vm::XMLObject::asXML(value)) {
            parameter.kind = SqlParameter::Kind::xml;
            unitsInto(xml->toXMLString(), parameter.text);
        } else if (vm::XMLListObject* list = vm::XMLListObject::asList(value)) {
            parameter.kind = SqlParameter::Kind::xmlList;
            unitsInto(list->toXMLString(), parameter.text);
        } else if (kind == vm::kStringTag) {
            parameter.kind = SqlParameter::Kind::string;
            unitsInto(core->atomToString(value), parameter.text);
        } else {
            parameter.kind = SqlParameter::Kind::objectBytes;
            vm::ClassClosure* bytesClass = toplevel->getClass(vm::kClassByteArray);
            vm::Atom argv[1] = {bytesClass->toAtom()};
            auto* bytes = static_cast<vm::ByteArrayObject*>(ScriptCalls::objectOf(bytesClass->construct(0, argv)));
            bytes->writeObject(value);
            const vm::ByteArray& written = bytes->bytes();
            parameter.bytes.assign(written.data(), written.data() + written.length());
        }
    }
    captured.resize(count);
    return captured;
}

void SQLStatementObject::recycleParameters(std::vector<SqlParameter>&& used)
{
    spareParameters_ = std::move(used);
}

vm::Atom SQLStatementObject::convertValue(const SqlColumnTable::Column& column, const SqlRowBatch& rows, const SqlRowSnapshot::Value& value)
{
    using storage::sql::TypeClass;
    vm::VMCore* core = this->core();
    vm::Toplevel* toplevel = this->toplevel();
    auto construct = [&](int32_t classId, std::initializer_list<vm::Atom> arguments) {
        vm::ClassClosure* type = toplevel->getClass(classId);
        vm::Atom argv[8] = {type->toAtom()};
        int32_t count = 0;
        for (vm::Atom argument : arguments)
            argv[1 + count++] = argument;
        return type->construct(count, argv);
    };
    switch (value.storageType) {
    case SQLITE_NULL:
        return vm::kNullObjectAtom;
    case SQLITE_BLOB: {
        auto* bytes = static_cast<vm::ByteArrayObject*>(ScriptCalls::objectOf(construct(vm::kClassByteArray, {})));
        if (value.length > 0)
            bytes->bytes().write(rows.blob(value), uint32_t(value.length));
        bytes->bytes().setPosition(0);
        return bytes->readObject();
    }
    case SQLITE_TEXT: {
        const std::u16string_view units = rows.text(value);
        vm::String* text = core->newStringUTF16(units.data(), int32_t(units.size()));
        switch (column.typeClass) {
        case TypeClass::xml:
        case TypeClass::xmlList: {
            vm::TryFrame region(core);
            region.catchAction = vm::TryFrame::kCatchHere;
            try {
                const vm::Atom made = construct(column.typeClass == TypeClass::xml ? vm::kClassXML : vm::kClassXMLList, {text->toAtom()});
                region.leave();
                return made;
            } catch (const vm::ScriptUnwind&) {
                region.beginCatch();
                return text->toAtom();
            }
        }
        case TypeClass::numeric: {
            const double number = core->atomToNumber(text->toAtom());
            return std::isnan(number) ? text->toAtom() : core->doubleToAtom(number);
        }
        case TypeClass::date:
            return construct(vm::kClassDate, {text->toAtom()});
        case TypeClass::boolean:
            return text->isEmpty() ? vm::kFalseAtom : vm::kTrueAtom;
        default:
            return text->toAtom();
        }
    }
    default: {
        const double number = value.number;
        switch (column.typeClass) {
        case TypeClass::text:
            return core->atomToString(core->doubleToAtom(number))->toAtom();
        case TypeClass::date: {
            const storage::sql::DateParts parts = storage::sql::dateParts(number);
            return construct(vm::kClassDate, {core->doubleToAtom(parts.year), core->doubleToAtom(parts.month - 1), core->doubleToAtom(parts.day),
                                              core->doubleToAtom(parts.hours), core->doubleToAtom(parts.minutes),
                                              core->doubleToAtom(parts.seconds), core->doubleToAtom(parts.milliseconds)});
        }
        case TypeClass::boolean:
            return number == 0 ? vm::kFalseAtom : vm::kTrueAtom;
        default:
            return core->doubleToAtom(number);
        }
    }
    }
}

void SQLStatementObject::useRowNames(const SqlColumnTable& columns)
{
    const size_t count = columns.columns.size();
    bool same = rowNameHolder_ && rowNameKeys_.size() == count;
    for (size_t i = 0; same && i < count; ++i)
        same = rowNameKeys_[i] == columns.columns[i].name;
    vm::VMCore* core = this->core();
    // The public namespace follows the running code's version.
    vm::Namespace* ns = core->currentPublicNamespace();
    if (same && (count == 0 || rowNames_[0].ns == ns))
        return;
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray));
    vm::ArrayObject* holder = arrays->newArray();
    rowNameKeys_.clear();
    rowNames_.clear();
    for (const SqlColumnTable::Column& column : columns.columns) {
        vm::String* name = core->internString(NetText::stringOf(core, column.name));
        holder->setUintProperty(holder->getLengthProperty(), name->toAtom());
        vm::Multiname multiname;
        multiname.name = name;
        multiname.ns = ns;
        multiname.flags = vm::Multiname::kQualified;
        rowNameKeys_.push_back(column.name);
        rowNames_.push_back(multiname);
    }
    gc::GC::writeBarrierRC(collector(), this, &rowNameHolder_, holder);
    rowVTable_ = nullptr;
}

void SQLStatementObject::bindRowNames(vm::VTable* vtable)
{
    rowVTable_ = vtable;
    rowBindings_.clear();
    for (const vm::Multiname& name : rowNames_)
        rowBindings_.push_back(vtable->toplevel()->lookupBinding(vtable->traits(), &name));
}

void SQLStatementObject::convertRows(const SqlColumnTable& columns, const SqlRowBatch& rows)
{
    auto* core = static_cast<player::PlayerQvmCore*>(this->core());
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    if (!currentData_) {
        auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
        gc::GC::writeBarrierRC(collector(), this, &currentData_, arrays->newArray());
    }
    auto* rowClass = static_cast<vm::ClassClosure*>(get_itemClass());
    // Synchronously each row comes on its own, so the names outlive the call.
    useRowNames(columns);
    // Object's constructor makes a plain object: made here with room for every column.
    const bool plain = rowClass == toplevel->objectClass();
    const int32_t tableSize = vm::AtomHashtable::sizeFor(int32_t(columns.columns.size()));
    const size_t count = std::min(rows.columns, columns.columns.size());
    for (size_t row = 0; row < rows.rows.size(); ++row) {
        vm::Atom argv[1] = {rowClass->toAtom()};
        const vm::Atom item = plain ? vm::VMObject::create(rowClass->instanceVTable(), rowClass->prototype(), tableSize)->toAtom()
                                    : rowClass->construct(0, argv);
        vm::VTable* vtable = toplevel->vtableOfAtom(item);
        if (vtable != rowVTable_)
            bindRowNames(vtable);
        for (size_t i = 0; i < count; ++i) {
            vm::TryFrame region(core);
            region.catchAction = vm::TryFrame::kCatchHere;
            try {
                const vm::Atom converted = convertValue(columns.columns[i], rows, rows.at(row, i));
                vtable->toplevel()->setPropertyWithBinding(item, &rowNames_[i], converted, vtable, rowBindings_[i]);
                region.leave();
            } catch (const vm::ScriptUnwind&) {
                region.beginCatch();
                core->reportUncaughtError(core->currentException, toplevel);
            }
        }
        currentData_->setUintProperty(currentData_->getLengthProperty(), item);
    }
}

void SQLStatementObject::finishExecution(SQLConnectionObject& connection, const SqlOutcome& outcome, bool cancelled,
                                         double rowsAffected, double lastInsertRowId, vm::VMObject* responder)
{
    executing = false;
    cancelRequested = false;
    int code = cancelled ? SQLITE_ABORT : outcome.code;
    if (code == SQLITE_INTERRUPT)
        code = SQLITE_ABORT;
    vm::ArrayObject* data = currentData_;
    currentData_ = nullptr;
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE) {
        needsReset = true;
        gc::RCObject::clearSlot(&data);
        SqlOutcome failure = cancelled ? SqlOutcome() : outcome;
        failure.code = code;
        sqlReportError(connection, *this, failure, "EXECUTE", connection.synchronous, responder);
        return;
    }
    needsReset = code != SQLITE_ROW;
    vm::VMCore* core = this->core();
    vm::ClassClosure* resultClass = connection.scriptClass(SQLConnectionObject::ScriptClass::result);
    vm::Atom argv[5] = {resultClass->toAtom(), data ? data->toAtom() : vm::kNullObjectAtom, core->doubleToAtom(rowsAffected),
                        needsReset ? vm::kTrueAtom : vm::kFalseAtom, core->doubleToAtom(lastInsertRowId)};
    vm::VMObject* result = ScriptCalls::objectOf(resultClass->construct(4, argv));
    gc::RCObject::clearSlot(&data);
    if (auto* holder = static_cast<ResponderObject*>(responder)) {
        ResponderObject::invoke(holder, holder->resultFunction(), result->toAtom());
        return;
    }
    vm::ArrayObject* results = resultsArray();
    results->setUintProperty(results->getLengthProperty(), result->toAtom());
    sqlReportSuccess(connection, *this, "RESULT", nullptr, nullptr);
}

} // namespace api
