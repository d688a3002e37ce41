#pragma once

namespace display {

class SObject;

// Told of every node the display tree puts under a parent or takes from one, the parent gaining or
// losing a child with it: the display object keeper follows which of its nodes stand alone without
// walking them.
class NodeLinkWatcher {
public:
    virtual void linked(SObject* child) = 0;
    virtual void unlinked(SObject* child, SObject* formerParent) = 0;

protected:
    ~NodeLinkWatcher() = default;
};

} // namespace display
