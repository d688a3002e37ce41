#pragma once

namespace vm {

class ExceptionHandlerTable;
class MethodInfo;
class ScopeTypeList;
class Traits;

// The scope lists and handler tables the verifier records on methods and
// types. Until the method and type records carry these fields themselves,
// they are kept here, by record address.
struct MethodLinks {
    static ScopeTypeList* declaringScope(MethodInfo* method);
    static ScopeTypeList* ownScope(MethodInfo* method);
    static void bindToScope(MethodInfo* method, ScopeTypeList* scope);
    static ScopeTypeList* activationScope(MethodInfo* method);
    static void setActivationScope(MethodInfo* method, ScopeTypeList* scope);
    static ScopeTypeList* traitsScope(Traits* traits);
    static void setTraitsScope(Traits* traits, ScopeTypeList* scope);
    static ExceptionHandlerTable* handlers(MethodInfo* method);
    static void setHandlers(MethodInfo* method, ExceptionHandlerTable* table);
};

} // namespace vm
