#include "api/natives/system/SkellanCryptoScript.h"

#include "platform/host/darwin/Random.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

namespace api {

vm::VMObject* SkellanCryptoScript::generateRandomBytes(vm::VMObject* global, uint32_t count)
{
    vm::Toplevel* toplevel = global->toplevel();
    if (count > kMaxRandomBytes)
        toplevel->throwError(vm::kClassError, 2004);
    if (count == 0)
        return nullptr;
    vm::ByteArrayObject* array = static_cast<vm::ByteArrayClass*>(toplevel->getClass(vm::kClassByteArray))->newByteArray();
    vm::ByteArray& bytes = array->bytes();
    bytes.setLength(count);
    platform::darwin::arc4random_buf(bytes.writableData(), count);
    return array;
}

} // namespace api
