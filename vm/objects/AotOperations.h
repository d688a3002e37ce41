#pragma once

// The operations compiled script methods call when their operand types do
// not settle them: property access, calls and constructs through bindings,
// operators, conversions and coercions. Count arguments include the
// receiver (argv[0]).

#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {

class DoubleVectorObject;
class IntVectorObject;
class MethodEnv;
class Namespace;
class String;
class Toplevel;
class Traits;
class UIntVectorObject;
class VMCore;
class VMObject;
struct MethodFrame;
struct Multiname;
struct PropertyCache;
struct CallSiteCache;
struct ConstructSiteCache;
struct ValueCallCache;

// --- property access ---
intptr_t aotLookupBinding(Traits* traits, const Multiname* name);
Atom aotGetProperty(MethodFrame* frame, const Multiname* name, Atom receiver);
void aotSetProperty(MethodFrame* frame, const Multiname* name, Atom receiver, Atom value);
void aotInitProperty(MethodFrame* frame, const Multiname* name, Atom receiver, Atom value);
// The same through the site's cache (PropertyCache.h): an object of the type the site resolved last
// reaches the slot, accessor or own dynamic property directly, with no name lookup, interning or
// hashing; anything else resolves the name as above and refills the cache.
Atom aotGetPropertyCached(MethodFrame* frame, PropertyCache* cache, const Multiname* name, Atom receiver);
void aotSetPropertyCached(MethodFrame* frame, PropertyCache* cache, const Multiname* name, Atom receiver,
                          Atom value);
// The Late forms complete a template multiname with a run-time name (interned;
// the run-time-name flag cleared); RuntimeNs replaces its namespaces.
Atom aotGetPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom receiver);
void aotSetPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom receiver, Atom value);
void aotInitPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom receiver, Atom value);
Atom aotGetPropertyRuntimeNs(MethodFrame* frame, const Multiname* name, Atom ns, Atom receiver);
Atom aotDeleteProperty(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom receiver);
Atom aotGetDescendants(MethodFrame* frame, const Multiname* name, Atom receiver);
Atom aotCheckFilter(MethodFrame* frame, Atom value);
Atom aotGetUintProperty(MethodFrame* frame, uint32_t index, Atom value);
Atom aotGetIntProperty(MethodFrame* frame, int32_t index, Atom value);
Atom aotGetDoubleProperty(MethodFrame* frame, Atom value, double index);
void aotSetUintProperty(MethodFrame* frame, uint32_t index, Atom value, Atom newValue);
void aotSetIntProperty(MethodFrame* frame, int32_t index, Atom value, Atom newValue);
// The same on a value known to be a non-null object. A Number index that is a whole number within
// the unsigned 32-bit range is an index, any other its interned String.
Atom aotGetUintPropertyOnObject(MethodFrame* frame, uint32_t index, VMObject* object);
Atom aotGetIntPropertyOnObject(MethodFrame* frame, int32_t index, VMObject* object);
Atom aotGetDoublePropertyOnObject(MethodFrame* frame, VMObject* object, double index);
void aotSetUintPropertyOnObject(MethodFrame* frame, uint32_t index, VMObject* object, Atom newValue);
void aotSetIntPropertyOnObject(MethodFrame* frame, int32_t index, VMObject* object, Atom newValue);
void aotSetDoublePropertyOnObject(MethodFrame* frame, VMObject* object, Atom newValue, double index);
// Elements of typed vectors: RangeError 1125 outside the length (a null vector TypeError 1009).
// A Number index must be a whole number below the length. The unsigned-index reads, the stores and
// the pushes are inline, in AotElements.h.
int32_t aotGetIntVectorElement(MethodFrame* frame, int32_t index, IntVectorObject* vector);
int32_t aotGetIntVectorElementByNumber(MethodFrame* frame, IntVectorObject* vector, double index);
uint32_t aotGetUintVectorElement(MethodFrame* frame, int32_t index, UIntVectorObject* vector);
uint32_t aotGetUintVectorElementByNumber(MethodFrame* frame, UIntVectorObject* vector, double index);
double aotGetDoubleVectorElement(MethodFrame* frame, int32_t index, DoubleVectorObject* vector);
double aotGetDoubleVectorElementByNumber(MethodFrame* frame, DoubleVectorObject* vector, double index);
Atom aotFindPropStrict(const Multiname* name, MethodEnv* env, int32_t withBase, int32_t scopeDepth,
                       const Atom* scopeValues);
Atom aotIn(MethodFrame* frame, Atom name, Atom object);
Atom aotNextName(MethodFrame* frame, Atom object, int32_t index);
Atom aotNextValue(MethodFrame* frame, Atom object, int32_t index);

// --- calls ---
Atom aotCallProperty(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv);
// The same through the call site's cache: a receiver of the type the site resolved last reaches its
// method through its vtable, or the function in its slot or in its own dynamic table, with no name
// lookup.
Atom aotCallPropertyCached(MethodFrame* frame, CallSiteCache* cache, const Multiname* name, int32_t count,
                           Atom* argv);
Atom aotCallPropLex(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv);
Atom aotCallValue(MethodFrame* frame, Atom function, int32_t count, Atom* argv);
// The same through the call site's cache (ValueCallCache.h): a function of the kind and method the
// site called last enters that method's compiled body directly, its arguments converted only
// where their types differ from the declared ones.
Atom aotCallValueCached(MethodFrame* frame, ValueCallCache* cache, Atom function, int32_t count, Atom* argv);
Atom aotCallSuper(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv);
Atom aotGetSuper(MethodFrame* frame, const Multiname* name, Atom receiver);
void aotSetSuper(MethodFrame* frame, const Multiname* name, Atom receiver, Atom value);
Atom aotConstructProperty(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv);
// The same through the site's cache: a receiver of the type the site resolved last reads the slot that
// holds the constructor directly, with no name lookup.
Atom aotConstructPropertyCached(MethodFrame* frame, ConstructSiteCache* cache, const Multiname* name, int32_t count,
                                Atom* argv);

// --- operators ---
// The + operator.
Atom aotAdd(MethodFrame* frame, Atom a, Atom b);
Atom aotTypeof(MethodFrame* frame, Atom value);
bool aotEquals(MethodFrame* frame, Atom a, Atom b);
bool aotStrictEquals(MethodFrame* frame, Atom a, Atom b);
bool aotLessEquals(MethodFrame* frame, Atom a, Atom b);
bool aotGreaterEquals(MethodFrame* frame, Atom a, Atom b);
bool aotStringEquals(MethodFrame* frame, String* a, String* b);
bool aotInstanceOf(MethodFrame* frame, Atom value, Atom type);
bool aotIsType(MethodFrame* frame, Atom value, Traits* type);
Atom aotAsType(MethodFrame* frame, Atom value, Traits* type);
String* aotConcatStrings(MethodFrame* frame, String* a, String* b);
double aotModulo(double x, double y);

// --- conversions and coercions ---
Atom aotToPrimitive(MethodFrame* frame, Atom value);
double aotToNumber(MethodFrame* frame, Atom value);
int32_t aotToInt32(MethodFrame* frame, Atom value);
uint32_t aotToUint32(MethodFrame* frame, Atom value);
bool aotToBoolean(MethodFrame* frame, Atom value);
// The text of a value inside an XML element: XML values their XML text, null, undefined, Booleans
// and numbers their string, anything else its string trimmed and escaped.
String* aotEscapeElementValue(MethodFrame* frame, Atom value);
bool aotDoubleToBoolean(double x);
int32_t aotDoubleToInt32(double x);
uint32_t aotTruncateToUint32(double x);
int32_t aotAtomToInt32(MethodFrame* frame, Atom atom);
uint32_t aotAtomToUint32(MethodFrame* frame, Atom atom);
double aotAtomToDouble(MethodFrame* frame, Atom atom);
Atom aotDoubleToAtom(VMCore* core, double x);
Atom aotUintToAtom(MethodFrame* frame, uint32_t u);
void* aotAtomToPointer(MethodFrame* frame, Atom atom);
bool aotIsTrue(MethodFrame* frame, Atom atom);
String* aotToString(MethodFrame* frame, Atom value);
String* aotCoerceToString(MethodFrame* frame, Atom value);
Atom aotUndefinedToNull(MethodFrame* frame, Atom value);
VMObject* aotCoerceToType(MethodEnv* env, Atom value, Traits* classTraits);
Namespace* aotCoerceToNamespace(MethodFrame* frame, Atom value);
Atom aotCoerce(Toplevel* toplevel, Atom value, Traits* type);

} // namespace vm
