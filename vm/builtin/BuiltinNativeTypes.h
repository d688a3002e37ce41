#pragma once

// The native types the builtin block's [native(...)] metadata names; the generated native tables
// take their creators and sizes from them.

#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClass.h"
#include "vm/objects/DateClass.h"
#include "vm/objects/DateObject.h"
#include "vm/objects/ErrorClass.h"
#include "vm/objects/ErrorObject.h"
#include "vm/objects/FunctionClass.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/IntClass.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/MethodClosureClass.h"
#include "vm/objects/ObjectClass.h"
#include "vm/objects/RegExpClass.h"
#include "vm/objects/RegExpObject.h"
#include "vm/objects/UIntClass.h"
