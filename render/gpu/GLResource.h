#pragma once

#include <vector>

namespace render {

// A user of a display context's GL objects. When the context lets go of them (a teardown or a
// lost context) the resource drops its names; it makes them again from its own data on next use.
class GLResource
{
public:
    // current: the context is current, so the names can still be deleted; otherwise they went
    // with the context and are only forgotten.
    virtual void releaseGL(bool current) = 0;
    // The context was made again: what can be made again without its pixels is.
    virtual void recreateGL() {}

protected:
    ~GLResource() = default;
};

// The resources registered with a display context, told in order when it lets go of its objects.
class GLResourceList
{
public:
    void add(GLResource& resource) { resources_.push_back(&resource); }
    void remove(GLResource& resource) { std::erase(resources_, &resource); }
    void releaseAll(bool current)
    {
        for (GLResource* resource : resources_)
            resource->releaseGL(current);
    }
    void recreateAll()
    {
        for (GLResource* resource : resources_)
            resource->recreateGL();
    }

private:
    std::vector<GLResource*> resources_;
};

} // namespace render
