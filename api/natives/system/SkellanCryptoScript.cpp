#include "api/natives/system/SkellanCryptoScript.h"

#include "platform/ios/base/PlatformRandomSource.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"

namespace api {

namespace {

constexpr int32_t kBadRandomByteCount = 2004;
constexpr int32_t kRandomSourceFailed = 3699;

} // namespace

vm::VMObject* SkellanCryptoScript::generateRandomBytes(vm::VMObject* global, uint32_t count)
{
    vm::Toplevel* toplevel = global->toplevel();
    if (count > kMaxRandomBytes)
        toplevel->throwError(vm::kClassError, kBadRandomByteCount);
    if (count == 0)
        return nullptr;
    vm::ByteArrayObject* array = static_cast<vm::ByteArrayClass*>(toplevel->getClass(vm::kClassByteArray))->newByteArray();
    vm::ByteArray& bytes = array->bytes();
    bytes.setLength(count);
    switch (platform::PlatformRandomSource().fill(bytes.writableData(), count)) {
    case platform::PlatformRandomSource::kFilled:
        break;
    case platform::PlatformRandomSource::kNoBuffer:
        toplevel->throwError(vm::kClassError, kBadRandomByteCount);
    case platform::PlatformRandomSource::kGeneratorFailed:
        toplevel->throwError(vm::kClassError, kRandomSourceFailed);
    }
    return array;
}

} // namespace api
