#include "legacy/natives/CaptureDeviceList.h"

#include "legacy/CameraCore.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyPlayerServices.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyCamera.h"

#include <cstdlib>

namespace legacy {

CaptureDeviceList::~CaptureDeviceList()
{
    destroyAll();
}

CameraCore* CaptureDeviceList::findCore(const std::string& id)
{
    for (CameraCore* core : host_.cameras()) {
        if (core->id() == id)
            return core;
    }
    return nullptr;
}

LegacyCamera* CaptureDeviceList::findCamera(ScriptAtom value) const
{
    ScriptObject* object = LegacyContext::asObject(value);
    if (!object || object->kind() != LegacyCamera::kScriptObjectKind)
        return nullptr;
    for (LegacyCamera* camera = first_; camera; camera = camera->next()) {
        if (camera->legacyObject() == object)
            return camera;
    }
    return nullptr;
}

LegacyCamera* CaptureDeviceList::getCamera(LegacyContext& context, const std::string* id)
{
    const bool isDefault = id == nullptr;
    std::string wanted;
    if (id) {
        wanted = *id;
    } else {
        for (LegacyCamera* camera = first_; camera && wanted.empty(); camera = camera->next()) {
            if (camera->isDefault())
                wanted = camera->core().id();
        }
        if (wanted.empty())
            wanted = defaultCameraId();
    }
    CameraCore* core = findCore(wanted);
    if (!core)
        return nullptr;
    const int domain = host_.callerDomain();
    LegacyCamera** tail = &first_;
    for (; *tail; tail = &(*tail)->next()) {
        LegacyCamera* camera = *tail;
        if (&camera->core() == core && camera->isDefault() == isDefault && camera->legacyObject()->domain() == domain)
            return camera;
    }
    ScriptObject* object = context.newObject(LegacyCamera::kScriptObjectKind);
    object->setDomain(domain);
    if (LegacyPlayerServices* services = context.services())
        services->setClassByName(object, "Camera");
    *tail = new LegacyCamera(*this, *core, object, isDefault);
    object->setNativeData(*tail, nullptr);
    return *tail;
}

std::vector<std::pair<int32_t, std::string>> CaptureDeviceList::names()
{
    std::vector<std::pair<int32_t, std::string>> list;
    for (CameraCore* core : host_.cameras()) {
        const std::string& id = core->id();
        char* end = nullptr;
        const long n = std::strtol(id.c_str(), &end, 10);
        // Only the canonical decimal text of a number names an element.
        if (id.empty() || *end || std::to_string(n) != id || n < 0)
            continue;
        list.emplace_back(int32_t(n), core->device() ? core->device()->name() : std::string());
    }
    return list;
}

std::string CaptureDeviceList::defaultCameraId()
{
    const std::string setting = host_.setting("defaultcamera");
    for (int32_t i = 0; i < 9999; ++i) {
        CameraCore* core = findCore(std::to_string(i));
        if (!core)
            break;
        const std::string name = core->device() ? core->device()->name() : std::string();
        if (!setting.empty()) {
            if (name == setting)
                return core->id();
            continue;
        }
        host_.storeSetting("defaultcamera", name);
        return core->id();
    }
    return "0";
}

void CaptureDeviceList::rescan()
{
    for (std::unique_ptr<CameraDevice>& device : host_.rescanCameras())
        offerDevice(std::move(device));
}

void CaptureDeviceList::offerDevice(std::unique_ptr<CameraDevice> device)
{
    for (LegacyCamera* camera = first_; camera; camera = camera->next()) {
        if (camera->core().device() == device.get()) {
            host_.parkCamera(std::move(device));
            return;
        }
    }
}

bool CaptureDeviceList::tick()
{
    bool output = false;
    for (LegacyCamera* camera = first_; camera; camera = camera->next())
        output = camera->process() || output;
    return output;
}

void CaptureDeviceList::destroyAll()
{
    while (LegacyCamera* camera = first_) {
        first_ = camera->next();
        delete camera;
    }
}

} // namespace legacy
