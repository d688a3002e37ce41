#pragma once

#include "vm/objects/ClassClosure.h"

#include <string>
#include <vector>

namespace api {

// The class object of Loader: its instances carry a LoaderObject.
class LoaderClass : public vm::ClassClosure {
public:
    explicit LoaderClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // Every movie URL loaded so far is noted: true when this one was loaded before.
    bool noteMovieUrl(const std::string& url);

private:
    std::vector<std::string> movieUrls_;
};

} // namespace api
