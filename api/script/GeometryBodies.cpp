// The geometry classes are script code: every method reads and writes the public fields by name,
// so subclasses and natives that set the fields see the same values, and methods that the classes
// call on themselves go through the receiver's method table, so overrides take part.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureGeometryBodies.h"

#include "api/natives/display/Matrix3DObject.h"
#include "api/natives/display/TransformObject.h"
#include "api/natives/system/SkellanUtilScript.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/abc/Multiname.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/MathUtils.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace api::playerApiFixtureGeometry {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

// Asks whether angleBetween clamps its cosine for the running content.
constexpr int32_t kClampedAngleSwitch = 3109405;

vm::Atom atomOf(vm::VMObject* object)
{
    return object ? object->toAtom() : vm::kNullObjectAtom;
}

// One running body: its frame record and the field, call and text operations the bodies share.
class GeometryScript {
public:
    explicit GeometryScript(vm::MethodEnv* env)
        : frame_(env), toplevel_(static_cast<player::PlayerToplevel*>(env->toplevel())), core_(env->core())
    {
    }

    // A null object raises TypeError 1009 here, at its first use.
    vm::Atom read(vm::VMObject* object, const char* name)
    {
        return toplevel_->getPublicProperty(atomOf(object), core_->internConstantString(name));
    }
    double get(vm::VMObject* object, const char* name) { return core_->atomToNumber(read(object, name)); }
    void set(vm::VMObject* object, const char* name, double value)
    {
        toplevel_->setPublicProperty(atomOf(object), core_->internConstantString(name), core_->doubleToAtom(value));
    }
    void setAll(vm::VMObject* object, std::initializer_list<std::pair<const char*, double>> fields)
    {
        for (const auto& [name, value] : fields)
            set(object, name, value);
    }

    // The receiver's own method of that name, with Number arguments.
    vm::Atom call(vm::VMObject* receiver, const char* name, std::initializer_list<vm::Atom> arguments = {})
    {
        vm::Atom method = read(receiver, name);
        vm::Atom argv[8] = {atomOf(receiver)};
        int32_t argc = 0;
        for (vm::Atom argument : arguments)
            argv[++argc] = argument;
        return toplevel_->callValue(method, argc, argv);
    }
    bool test(vm::VMObject* receiver, const char* name) { return core_->atomToBoolean(call(receiver, name)); }
    vm::VMObject* object(vm::Atom value) { return vm::atomIsNull(value) ? nullptr : static_cast<vm::VMObject*>(vm::atomPointer(value)); }
    vm::Atom number(double value) { return core_->doubleToAtom(value); }

    // Always the base class, never the receiver's subclass.
    vm::VMObject* make(uint32_t classId, std::initializer_list<double> values)
    {
        return make(toplevel_->playerClass(int32_t(classId)), values);
    }
    vm::VMObject* make(vm::ClassClosure* type, std::initializer_list<double> values)
    {
        vm::Atom argv[9] = {type->toAtom()};
        int32_t argc = 0;
        for (double value : values)
            argv[++argc] = number(value);
        return object(type->construct(argc, argv));
    }

    // prefix, then each label and number by the Number-to-String conversion, then suffix.
    vm::String* describe(const char* prefix, std::initializer_list<std::pair<const char*, double>> parts, const char* suffix)
    {
        vm::String* text = core_->internConstantString(prefix);
        bool first = true;
        for (const auto& [label, value] : parts) {
            if (!first)
                text = core_->concatStrings(text, core_->internConstantString(label));
            first = false;
            text = core_->concatStrings(text, core_->doubleToString(value));
        }
        return core_->concatStrings(text, core_->internConstantString(suffix));
    }

    // Static constants are written once, as the class initialiser's initproperty does.
    void initConstant(vm::VMObject* owner, const char* name, vm::Atom value)
    {
        vm::Multiname multiname;
        toplevel_->publicName(core_->internConstantString(name), multiname);
        vm::aotInitProperty(&frame_, &multiname, owner->toAtom(), value);
    }

    // Math.min and Math.max: a NaN operand gives NaN, and the content's switch picks between zeros.
    double min(double a, double b) { return vm::mathMin2(a, b, preferFirstZero()); }
    double max(double a, double b) { return vm::mathMax2(a, b, preferFirstZero()); }

    bool clampsAngles(vm::VMObject* self) { return SkellanUtilScript::watson(self, kClampedAngleSwitch); }

private:
    bool preferFirstZero()
    {
        vm::CompatibilityFlags* flags = core_->currentCompatibility();
        return flags && flags->bit(vm::CompatibilityFlags::kMinMaxPreferFirstZero);
    }

    vm::AotFrame frame_;
    player::PlayerToplevel* toplevel_;
    vm::VMCore* core_;
};

vm::Atom noValue()
{
    return vm::kUndefinedAtom;
}

} // namespace

// --- Point ---

vm::Atom Bodies::Point_construct(vm::VMObject* self, double x, double y, vm::MethodEnv* env)
{
    GeometryScript(env).setAll(self, {{"x", x}, {"y", y}});
    return noValue();
}

double Bodies::Point_get_length(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double x = script.get(self, "x"), y = script.get(self, "y");
    return std::sqrt(x * x + y * y);
}

vm::VMObject* Bodies::Point_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    return script.make(ClassId::Point, {script.get(self, "x"), script.get(self, "y")});
}

vm::Atom Bodies::Point_offset(vm::VMObject* self, double dx, double dy, vm::MethodEnv* env)
{
    GeometryScript script(env);
    script.setAll(self, {{"x", script.get(self, "x") + dx}, {"y", script.get(self, "y") + dy}});
    return noValue();
}

int32_t Bodies::Point_equals(vm::VMObject* self, vm::VMObject* toCompare, vm::MethodEnv* env)
{
    GeometryScript script(env);
    return script.get(toCompare, "x") == script.get(self, "x") && script.get(toCompare, "y") == script.get(self, "y");
}

vm::VMObject* Bodies::Point_subtract(vm::VMObject* self, vm::VMObject* v, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double x = script.get(self, "x") - script.get(v, "x");
    return script.make(ClassId::Point, {x, script.get(self, "y") - script.get(v, "y")});
}

vm::VMObject* Bodies::Point_add(vm::VMObject* self, vm::VMObject* v, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double x = script.get(self, "x") + script.get(v, "x");
    return script.make(ClassId::Point, {x, script.get(self, "y") + script.get(v, "y")});
}

vm::Atom Bodies::Point_normalize(vm::VMObject* self, double thickness, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double length = script.get(self, "length");
    if (length > 0) {
        const double k = thickness / length;
        script.setAll(self, {{"x", k * script.get(self, "x")}, {"y", k * script.get(self, "y")}});
    }
    return noValue();
}

vm::String* Bodies::Point_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    return script.describe("(x=", {{"", script.get(self, "x")}, {", y=", script.get(self, "y")}}, ")");
}

vm::Atom Bodies::Point_copyFrom(vm::VMObject* self, vm::VMObject* sourcePoint, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double x = script.get(sourcePoint, "x");
    script.setAll(self, {{"x", x}, {"y", script.get(sourcePoint, "y")}});
    return noValue();
}

vm::Atom Bodies::Point_setTo(vm::VMObject* self, double xa, double ya, vm::MethodEnv* env)
{
    GeometryScript(env).setAll(self, {{"x", xa}, {"y", ya}});
    return noValue();
}

vm::VMObject* Bodies::Point_static_interpolate(vm::VMObject*, vm::VMObject* pt1, vm::VMObject* pt2, double f, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double x = script.get(pt2, "x") + (script.get(pt1, "x") - script.get(pt2, "x")) * f;
    const double y = script.get(pt2, "y") + (script.get(pt1, "y") - script.get(pt2, "y")) * f;
    return script.make(ClassId::Point, {x, y});
}

double Bodies::Point_static_distance(vm::VMObject*, vm::VMObject* pt1, vm::VMObject* pt2, vm::MethodEnv* env)
{
    GeometryScript script(env);
    vm::VMObject* difference = script.object(script.call(pt1, "subtract", {atomOf(pt2)}));
    return script.get(difference, "length");
}

vm::VMObject* Bodies::Point_static_polar(vm::VMObject*, double len, double angle, vm::MethodEnv* env)
{
    return GeometryScript(env).make(ClassId::Point, {std::cos(angle) * len, std::sin(angle) * len});
}

// --- Rectangle ---

namespace {

struct Box {
    double x, y, width, height;
};

Box boxOf(GeometryScript& script, vm::VMObject* rectangle)
{
    return {script.get(rectangle, "x"), script.get(rectangle, "y"), script.get(rectangle, "width"),
            script.get(rectangle, "height")};
}

bool boxContains(const Box& box, double px, double py)
{
    return box.x <= px && box.x + box.width > px && box.y <= py && box.y + box.height > py;
}

} // namespace

vm::Atom Bodies::Rectangle_construct(vm::VMObject* self, double x, double y, double width, double height, vm::MethodEnv* env)
{
    GeometryScript(env).setAll(self, {{"x", x}, {"y", y}, {"width", width}, {"height", height}});
    return noValue();
}

double Bodies::Rectangle_get_left(vm::VMObject* self, vm::MethodEnv* env)
{
    return GeometryScript(env).get(self, "x");
}

// The right edge stays where it is.
vm::Atom Bodies::Rectangle_set_left(vm::VMObject* self, double value, vm::MethodEnv* env)
{
    GeometryScript script(env);
    script.set(self, "width", script.get(self, "width") + (script.get(self, "x") - value));
    script.set(self, "x", value);
    return noValue();
}

double Bodies::Rectangle_get_right(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    return script.get(self, "x") + script.get(self, "width");
}

vm::Atom Bodies::Rectangle_set_right(vm::VMObject* self, double value, vm::MethodEnv* env)
{
    GeometryScript script(env);
    script.set(self, "width", value - script.get(self, "x"));
    return noValue();
}

double Bodies::Rectangle_get_top(vm::VMObject* self, vm::MethodEnv* env)
{
    return GeometryScript(env).get(self, "y");
}

vm::Atom Bodies::Rectangle_set_top(vm::VMObject* self, double value, vm::MethodEnv* env)
{
    GeometryScript script(env);
    script.set(self, "height", script.get(self, "height") + (script.get(self, "y") - value));
    script.set(self, "y", value);
    return noValue();
}

double Bodies::Rectangle_get_bottom(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    return script.get(self, "y") + script.get(self, "height");
}

vm::Atom Bodies::Rectangle_set_bottom(vm::VMObject* self, double value, vm::MethodEnv* env)
{
    GeometryScript script(env);
    script.set(self, "height", value - script.get(self, "y"));
    return noValue();
}

vm::VMObject* Bodies::Rectangle_get_topLeft(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    return script.make(ClassId::Point, {script.get(self, "x"), script.get(self, "y")});
}

vm::Atom Bodies::Rectangle_set_topLeft(vm::VMObject* self, vm::VMObject* value, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double px = script.get(value, "x"), py = script.get(value, "y");
    script.set(self, "width", script.get(self, "width") + (script.get(self, "x") - px));
    script.set(self, "height", script.get(self, "height") + (script.get(self, "y") - py));
    script.setAll(self, {{"x", px}, {"y", py}});
    return noValue();
}

vm::VMObject* Bodies::Rectangle_get_bottomRight(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double right = script.get(self, "right");
    return script.make(ClassId::Point, {right, script.get(self, "bottom")});
}

vm::Atom Bodies::Rectangle_set_bottomRight(vm::VMObject* self, vm::VMObject* value, vm::MethodEnv* env)
{
    GeometryScript script(env);
    script.set(self, "width", script.get(value, "x") - script.get(self, "x"));
    script.set(self, "height", script.get(value, "y") - script.get(self, "y"));
    return noValue();
}

vm::VMObject* Bodies::Rectangle_get_size(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    return script.make(ClassId::Point, {script.get(self, "width"), script.get(self, "height")});
}

vm::Atom Bodies::Rectangle_set_size(vm::VMObject* self, vm::VMObject* value, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double width = script.get(value, "x");
    script.setAll(self, {{"width", width}, {"height", script.get(value, "y")}});
    return noValue();
}

vm::VMObject* Bodies::Rectangle_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Box box = boxOf(script, self);
    return script.make(ClassId::Rectangle, {box.x, box.y, box.width, box.height});
}

// A NaN width or height alone does not make a rectangle empty.
int32_t Bodies::Rectangle_isEmpty(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    return script.get(self, "width") <= 0 || script.get(self, "height") <= 0;
}

vm::Atom Bodies::Rectangle_setEmpty(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript(env).setAll(self, {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 0}});
    return noValue();
}

vm::Atom Bodies::Rectangle_inflate(vm::VMObject* self, double dx, double dy, vm::MethodEnv* env)
{
    GeometryScript script(env);
    script.set(self, "x", script.get(self, "x") - dx);
    script.set(self, "width", script.get(self, "width") + 2 * dx);
    script.set(self, "y", script.get(self, "y") - dy);
    script.set(self, "height", script.get(self, "height") + 2 * dy);
    return noValue();
}

vm::Atom Bodies::Rectangle_inflatePoint(vm::VMObject* self, vm::VMObject* point, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double dx = script.get(point, "x"), dy = script.get(point, "y");
    return Rectangle_inflate(self, dx, dy, env);
}

vm::Atom Bodies::Rectangle_offset(vm::VMObject* self, double dx, double dy, vm::MethodEnv* env)
{
    GeometryScript script(env);
    script.setAll(self, {{"x", script.get(self, "x") + dx}, {"y", script.get(self, "y") + dy}});
    return noValue();
}

vm::Atom Bodies::Rectangle_offsetPoint(vm::VMObject* self, vm::VMObject* point, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double dx = script.get(point, "x"), dy = script.get(point, "y");
    return Rectangle_offset(self, dx, dy, env);
}

// Left and top edges inside, right and bottom edges outside.
int32_t Bodies::Rectangle_contains(vm::VMObject* self, double x, double y, vm::MethodEnv* env)
{
    GeometryScript script(env);
    return boxContains(boxOf(script, self), x, y);
}

int32_t Bodies::Rectangle_containsPoint(vm::VMObject* self, vm::VMObject* point, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double px = script.get(point, "x"), py = script.get(point, "y");
    return boxContains(boxOf(script, self), px, py);
}

// An empty argument gets no special treatment.
int32_t Bodies::Rectangle_containsRect(vm::VMObject* self, vm::VMObject* rect, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Box r = boxOf(script, rect);
    const Box box = boxOf(script, self);
    const double right = r.x + r.width, bottom = r.y + r.height;
    return r.x >= box.x && r.x < box.x + box.width && r.y >= box.y && r.y < box.y + box.height && right > box.x &&
           right <= box.x + box.width && bottom > box.y && bottom <= box.y + box.height;
}

vm::VMObject* Bodies::Rectangle_intersection(vm::VMObject* self, vm::VMObject* toIntersect, vm::MethodEnv* env)
{
    GeometryScript script(env);
    vm::VMObject* result = script.make(ClassId::Rectangle, {0, 0, 0, 0});
    if (script.test(self, "isEmpty") || script.test(toIntersect, "isEmpty")) {
        script.call(result, "setEmpty");
        return result;
    }
    const Box box = boxOf(script, self);
    const Box r = boxOf(script, toIntersect);
    const double x = script.max(box.x, r.x);
    const double y = script.max(box.y, r.y);
    script.setAll(result, {{"x", x}, {"y", y}});
    const double width = script.min(box.x + box.width, r.x + r.width) - script.get(result, "x");
    const double height = script.min(box.y + box.height, r.y + r.height) - script.get(result, "y");
    script.setAll(result, {{"width", width}, {"height", height}});
    if (script.get(result, "width") <= 0 || script.get(result, "height") <= 0)
        script.call(result, "setEmpty");
    return result;
}

// A NaN difference counts as overlapping.
int32_t Bodies::Rectangle_intersects(vm::VMObject* self, vm::VMObject* toIntersect, vm::MethodEnv* env)
{
    GeometryScript script(env);
    if (script.test(self, "isEmpty") || script.test(toIntersect, "isEmpty"))
        return false;
    const Box box = boxOf(script, self);
    const Box r = boxOf(script, toIntersect);
    const double x0 = script.max(box.x, r.x), y0 = script.max(box.y, r.y);
    const double x1 = script.min(box.x + box.width, r.x + r.width), y1 = script.min(box.y + box.height, r.y + r.height);
    if (x1 - x0 <= 0)
        return false;
    return !(y1 - y0 <= 0);
}

vm::VMObject* Bodies::Rectangle_union(vm::VMObject* self, vm::VMObject* toUnion, vm::MethodEnv* env)
{
    GeometryScript script(env);
    if (script.test(self, "isEmpty"))
        return script.object(script.call(toUnion, "clone"));
    if (script.test(toUnion, "isEmpty"))
        return script.object(script.call(self, "clone"));
    vm::VMObject* result = script.make(ClassId::Rectangle, {0, 0, 0, 0});
    const Box box = boxOf(script, self);
    const Box r = boxOf(script, toUnion);
    script.setAll(result, {{"x", script.min(box.x, r.x)}, {"y", script.min(box.y, r.y)}});
    const double width = script.max(box.x + box.width, r.x + r.width) - script.get(result, "x");
    const double height = script.max(box.y + box.height, r.y + r.height) - script.get(result, "y");
    script.setAll(result, {{"width", width}, {"height", height}});
    return result;
}

int32_t Bodies::Rectangle_equals(vm::VMObject* self, vm::VMObject* toCompare, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Box r = boxOf(script, toCompare);
    const Box box = boxOf(script, self);
    return r.x == box.x && r.y == box.y && r.width == box.width && r.height == box.height;
}

vm::String* Bodies::Rectangle_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Box box = boxOf(script, self);
    return script.describe("(x=", {{"", box.x}, {", y=", box.y}, {", w=", box.width}, {", h=", box.height}}, ")");
}

vm::Atom Bodies::Rectangle_copyFrom(vm::VMObject* self, vm::VMObject* sourceRect, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Box r = boxOf(script, sourceRect);
    script.setAll(self, {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
    return noValue();
}

vm::Atom Bodies::Rectangle_setTo(vm::VMObject* self, double xa, double ya, double widtha, double heighta, vm::MethodEnv* env)
{
    GeometryScript(env).setAll(self, {{"x", xa}, {"y", ya}, {"width", widtha}, {"height", heighta}});
    return noValue();
}

// --- Matrix ---

namespace {

struct Affine {
    double a, b, c, d, tx, ty;
};

Affine affineOf(GeometryScript& script, vm::VMObject* matrix)
{
    return {script.get(matrix, "a"), script.get(matrix, "b"), script.get(matrix, "c"),
            script.get(matrix, "d"), script.get(matrix, "tx"), script.get(matrix, "ty")};
}

void store(GeometryScript& script, vm::VMObject* matrix, const Affine& m)
{
    script.setAll(matrix, {{"a", m.a}, {"b", m.b}, {"c", m.c}, {"d", m.d}, {"tx", m.tx}, {"ty", m.ty}});
}

} // namespace

vm::Atom Bodies::Matrix_construct(vm::VMObject* self, double a, double b, double c, double d, double tx, double ty,
                                  vm::MethodEnv* env)
{
    GeometryScript script(env);
    store(script, self, {a, b, c, d, tx, ty});
    return noValue();
}

// Always a plain Matrix, also for a subclass.
vm::VMObject* Bodies::Matrix_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Affine m = affineOf(script, self);
    return script.make(ClassId::Matrix, {m.a, m.b, m.c, m.d, m.tx, m.ty});
}

// The old receiver first, then m; the rotation terms only when some are not 0 (NaN counts), so
// two scale-and-translate matrices keep b and c exactly +0.
vm::Atom Bodies::Matrix_concat(vm::VMObject* self, vm::VMObject* m, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Affine n = affineOf(script, m);
    const Affine o = affineOf(script, self);
    Affine r{o.a * n.a, 0, 0, o.d * n.d, o.tx * n.a + n.tx, o.ty * n.d + n.ty};
    if (o.b != 0 || o.c != 0 || n.b != 0 || n.c != 0) {
        r.a = r.a + o.b * n.c;
        r.d = r.d + o.c * n.b;
        r.b = r.b + (o.a * n.b + o.b * n.d);
        r.c = r.c + (o.c * n.a + o.d * n.c);
        r.tx = r.tx + o.ty * n.c;
        r.ty = r.ty + o.tx * n.b;
    }
    store(script, self, r);
    return noValue();
}

// Without rotation no singularity test is made: a = 0 inverts to an infinity.
vm::Atom Bodies::Matrix_invert(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Affine o = affineOf(script, self);
    if (o.b == 0 && o.c == 0) {
        const double a = 1 / o.a, d = 1 / o.d;
        store(script, self, {a, 0, 0, d, -(a * o.tx), -(d * o.ty)});
        return noValue();
    }
    const double determinant = o.a * o.d - o.b * o.c;
    if (determinant == 0) {
        script.call(self, "identity");
        return noValue();
    }
    const double inverse = 1 / determinant;
    Affine r{o.d * inverse, -(o.b * inverse), -(o.c * inverse), o.a * inverse, 0, 0};
    r.tx = -(r.a * o.tx + r.c * o.ty);
    r.ty = -(r.b * o.tx + r.d * o.ty);
    store(script, self, r);
    return noValue();
}

vm::Atom Bodies::Matrix_identity(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    store(script, self, {1, 0, 0, 1, 0, 0});
    return noValue();
}

// b takes scaleY and c takes scaleX: content relies on it.
vm::Atom Bodies::Matrix_createBox(vm::VMObject* self, double scaleX, double scaleY, double rotation, double tx, double ty,
                                  vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double cosine = std::cos(rotation), sine = std::sin(rotation);
    store(script, self, {cosine * scaleX, sine * scaleY, -(sine * scaleX), cosine * scaleY, tx, ty});
    return noValue();
}

vm::Atom Bodies::Matrix_createGradientBox(vm::VMObject* self, double width, double height, double rotation, double tx,
                                          double ty, vm::MethodEnv* env)
{
    GeometryScript script(env);
    script.call(self, "createBox", {script.number(width / 1638.4), script.number(height / 1638.4), script.number(rotation),
                                    script.number(width * 0.5 + tx), script.number(height * 0.5 + ty)});
    return noValue();
}

vm::Atom Bodies::Matrix_rotate(vm::VMObject* self, double angle, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double cosine = std::cos(angle), sine = std::sin(angle);
    const Affine o = affineOf(script, self);
    store(script, self,
          {o.a * cosine - o.b * sine, o.a * sine + o.b * cosine, o.c * cosine - o.d * sine, o.c * sine + o.d * cosine,
           o.tx * cosine - o.ty * sine, o.tx * sine + o.ty * cosine});
    return noValue();
}

vm::Atom Bodies::Matrix_translate(vm::VMObject* self, double dx, double dy, vm::MethodEnv* env)
{
    GeometryScript script(env);
    script.setAll(self, {{"tx", script.get(self, "tx") + dx}, {"ty", script.get(self, "ty") + dy}});
    return noValue();
}

vm::Atom Bodies::Matrix_scale(vm::VMObject* self, double sx, double sy, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Affine o = affineOf(script, self);
    store(script, self, {o.a * sx, o.b * sy, o.c * sx, o.d * sy, o.tx * sx, o.ty * sy});
    return noValue();
}

vm::VMObject* Bodies::Matrix_deltaTransformPoint(vm::VMObject* self, vm::VMObject* point, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double x = script.get(point, "x"), y = script.get(point, "y");
    const Affine m = affineOf(script, self);
    return script.make(ClassId::Point, {x * m.a + y * m.c, x * m.b + y * m.d});
}

// The two products first, then the translation.
vm::VMObject* Bodies::Matrix_transformPoint(vm::VMObject* self, vm::VMObject* point, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double x = script.get(point, "x"), y = script.get(point, "y");
    const Affine m = affineOf(script, self);
    return script.make(ClassId::Point, {(x * m.a + y * m.c) + m.tx, (x * m.b + y * m.d) + m.ty});
}

vm::String* Bodies::Matrix_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Affine m = affineOf(script, self);
    return script.describe(
        "(a=", {{"", m.a}, {", b=", m.b}, {", c=", m.c}, {", d=", m.d}, {", tx=", m.tx}, {", ty=", m.ty}}, ")");
}

vm::Atom Bodies::Matrix_copyFrom(vm::VMObject* self, vm::VMObject* sourceMatrix, vm::MethodEnv* env)
{
    GeometryScript script(env);
    store(script, self, affineOf(script, sourceMatrix));
    return noValue();
}

vm::Atom Bodies::Matrix_setTo(vm::VMObject* self, double aa, double ba, double ca, double da, double txa, double tya,
                              vm::MethodEnv* env)
{
    GeometryScript script(env);
    store(script, self, {aa, ba, ca, da, txa, tya});
    return noValue();
}

// Row 2 is the fixed row (0, 0, 1); w is never touched; other rows do nothing, even with a null vector.
vm::Atom Bodies::Matrix_copyRowTo(vm::VMObject* self, uint32_t row, vm::VMObject* vector3D, vm::MethodEnv* env)
{
    if (row > 2)
        return noValue();
    GeometryScript script(env);
    const Affine m = affineOf(script, self);
    if (row == 0)
        script.setAll(vector3D, {{"x", m.a}, {"y", m.c}, {"z", m.tx}});
    else if (row == 1)
        script.setAll(vector3D, {{"x", m.b}, {"y", m.d}, {"z", m.ty}});
    else
        script.setAll(vector3D, {{"x", 0}, {"y", 0}, {"z", 1}});
    return noValue();
}

vm::Atom Bodies::Matrix_copyColumnTo(vm::VMObject* self, uint32_t column, vm::VMObject* vector3D, vm::MethodEnv* env)
{
    if (column > 2)
        return noValue();
    GeometryScript script(env);
    const Affine m = affineOf(script, self);
    if (column == 0)
        script.setAll(vector3D, {{"x", m.a}, {"y", m.b}, {"z", 0}});
    else if (column == 1)
        script.setAll(vector3D, {{"x", m.c}, {"y", m.d}, {"z", 0}});
    else
        script.setAll(vector3D, {{"x", m.tx}, {"y", m.ty}, {"z", 1}});
    return noValue();
}

vm::Atom Bodies::Matrix_copyRowFrom(vm::VMObject* self, uint32_t row, vm::VMObject* vector3D, vm::MethodEnv* env)
{
    if (row > 2)
        return noValue();
    GeometryScript script(env);
    const double x = script.get(vector3D, "x"), y = script.get(vector3D, "y"), z = script.get(vector3D, "z");
    if (row == 0)
        script.setAll(self, {{"a", x}, {"c", y}, {"tx", z}});
    else if (row == 1)
        script.setAll(self, {{"b", x}, {"d", y}, {"ty", z}});
    return noValue();
}

vm::Atom Bodies::Matrix_copyColumnFrom(vm::VMObject* self, uint32_t column, vm::VMObject* vector3D, vm::MethodEnv* env)
{
    if (column > 2)
        return noValue();
    GeometryScript script(env);
    const double x = script.get(vector3D, "x"), y = script.get(vector3D, "y");
    static constexpr const char* names[3][2] = {{"a", "b"}, {"c", "d"}, {"tx", "ty"}};
    script.setAll(self, {{names[column][0], x}, {names[column][1], y}});
    return noValue();
}

// --- Vector3D ---

namespace {

struct Vector {
    double x, y, z, w;
};

Vector vectorOf(GeometryScript& script, vm::VMObject* vector)
{
    return {script.get(vector, "x"), script.get(vector, "y"), script.get(vector, "z"), script.get(vector, "w")};
}

Vector vector3Of(GeometryScript& script, vm::VMObject* vector)
{
    return {script.get(vector, "x"), script.get(vector, "y"), script.get(vector, "z"), 0};
}

void storeXyz(GeometryScript& script, vm::VMObject* vector, double x, double y, double z)
{
    script.setAll(vector, {{"x", x}, {"y", y}, {"z", z}});
}

} // namespace

vm::Atom Bodies::Vector3D_construct(vm::VMObject* self, double x, double y, double z, double w, vm::MethodEnv* env)
{
    GeometryScript(env).setAll(self, {{"x", x}, {"y", y}, {"z", z}, {"w", w}});
    return noValue();
}

vm::VMObject* Bodies::Vector3D_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector v = vectorOf(script, self);
    return script.make(ClassId::Vector3D, {v.x, v.y, v.z, v.w});
}

double Bodies::Vector3D_dotProduct(vm::VMObject* self, vm::VMObject* a, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector o = vector3Of(script, a);
    const Vector v = vector3Of(script, self);
    return v.x * o.x + v.y * o.y + v.z * o.z;
}

vm::VMObject* Bodies::Vector3D_crossProduct(vm::VMObject* self, vm::VMObject* a, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector o = vector3Of(script, a);
    const Vector v = vector3Of(script, self);
    return script.make(ClassId::Vector3D, {v.y * o.z - v.z * o.y, v.z * o.x - v.x * o.z, v.x * o.y - v.y * o.x, 1});
}

// No square root for a zero (or negative) sum; a NaN sum gives NaN.
double Bodies::Vector3D_get_length(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector v = vector3Of(script, self);
    const double sum = v.x * v.x + v.y * v.y + v.z * v.z;
    return sum <= 0 ? 0 : std::sqrt(sum);
}

double Bodies::Vector3D_get_lengthSquared(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector v = vector3Of(script, self);
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

double Bodies::Vector3D_normalize(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const double length = script.get(self, "length");
    const double k = length == 0 ? 0 : 1 / length;
    const Vector v = vector3Of(script, self);
    storeXyz(script, self, k * v.x, k * v.y, k * v.z);
    return length;
}

vm::Atom Bodies::Vector3D_scaleBy(vm::VMObject* self, double s, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector v = vector3Of(script, self);
    storeXyz(script, self, v.x * s, v.y * s, v.z * s);
    return noValue();
}

vm::Atom Bodies::Vector3D_incrementBy(vm::VMObject* self, vm::VMObject* a, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector o = vector3Of(script, a);
    const Vector v = vector3Of(script, self);
    storeXyz(script, self, v.x + o.x, v.y + o.y, v.z + o.z);
    return noValue();
}

vm::Atom Bodies::Vector3D_decrementBy(vm::VMObject* self, vm::VMObject* a, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector o = vector3Of(script, a);
    const Vector v = vector3Of(script, self);
    storeXyz(script, self, v.x - o.x, v.y - o.y, v.z - o.z);
    return noValue();
}

vm::VMObject* Bodies::Vector3D_add(vm::VMObject* self, vm::VMObject* a, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector o = vector3Of(script, a);
    const Vector v = vector3Of(script, self);
    return script.make(ClassId::Vector3D, {v.x + o.x, v.y + o.y, v.z + o.z, 0});
}

vm::VMObject* Bodies::Vector3D_subtract(vm::VMObject* self, vm::VMObject* a, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector o = vector3Of(script, a);
    const Vector v = vector3Of(script, self);
    return script.make(ClassId::Vector3D, {v.x - o.x, v.y - o.y, v.z - o.z, 0});
}

vm::Atom Bodies::Vector3D_negate(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector v = vector3Of(script, self);
    storeXyz(script, self, -v.x, -v.y, -v.z);
    return noValue();
}

int32_t Bodies::Vector3D_equals(vm::VMObject* self, vm::VMObject* toCompare, int32_t allFour, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector o = vectorOf(script, toCompare);
    const Vector v = vectorOf(script, self);
    return v.x == o.x && v.y == o.y && v.z == o.z && (!allFour || v.w == o.w);
}

// A NaN difference fails the tolerance test.
int32_t Bodies::Vector3D_nearEquals(vm::VMObject* self, vm::VMObject* toCompare, double tolerance, int32_t allFour,
                                    vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector o = vectorOf(script, toCompare);
    const Vector v = vectorOf(script, self);
    const auto near = [tolerance](double p, double q) { return std::fabs(p - q) < tolerance; };
    return near(v.x, o.x) && near(v.y, o.y) && near(v.z, o.z) && (!allFour || near(v.w, o.w));
}

vm::Atom Bodies::Vector3D_project(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector v = vectorOf(script, self);
    const double k = 1 / v.w;
    storeXyz(script, self, k * v.x, k * v.y, k * v.z);
    return noValue();
}

vm::String* Bodies::Vector3D_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector v = vector3Of(script, self);
    return script.describe("Vector3D(", {{"", v.x}, {", ", v.y}, {", ", v.z}}, ")");
}

vm::Atom Bodies::Vector3D_copyFrom(vm::VMObject* self, vm::VMObject* sourceVector3D, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector o = vector3Of(script, sourceVector3D);
    storeXyz(script, self, o.x, o.y, o.z);
    return noValue();
}

vm::Atom Bodies::Vector3D_setTo(vm::VMObject* self, double xa, double ya, double za, vm::MethodEnv* env)
{
    GeometryScript script(env);
    storeXyz(script, self, xa, ya, za);
    return noValue();
}

// The axes are ordinary, mutable vectors: a change is seen by every later reader.
vm::Atom Bodies::Vector3D_staticInit(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    // The class is still being defined: the player does not know it yet.
    auto* type = static_cast<vm::ClassClosure*>(self);
    script.initConstant(self, "X_AXIS", script.make(type, {1, 0, 0, 0})->toAtom());
    script.initConstant(self, "Y_AXIS", script.make(type, {0, 1, 0, 0})->toAtom());
    script.initConstant(self, "Z_AXIS", script.make(type, {0, 0, 1, 0})->toAtom());
    return noValue();
}

// Unclamped, rounding can make parallel vectors NaN; content of later versions gets the clamp.
double Bodies::Vector3D_static_angleBetween(vm::VMObject* self, vm::VMObject* a, vm::VMObject* b, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const Vector p = vector3Of(script, a);
    const Vector q = vector3Of(script, b);
    const double dot = p.x * q.x + p.y * q.y + p.z * q.z;
    double cosine = dot / (script.get(a, "length") * script.get(b, "length"));
    if (script.clampsAngles(self)) {
        if (cosine < -1)
            cosine = -1;
        else if (cosine > 1)
            cosine = 1;
    }
    return std::acos(cosine);
}

double Bodies::Vector3D_static_distance(vm::VMObject*, vm::VMObject* pt1, vm::VMObject* pt2, vm::MethodEnv* env)
{
    GeometryScript script(env);
    vm::VMObject* difference = script.object(script.call(pt1, "subtract", {atomOf(pt2)}));
    return script.get(difference, "length");
}

vm::Atom Bodies::Orientation3D_construct(vm::VMObject*, vm::MethodEnv*)
{
    return noValue();
}

// --- ColorTransform ---

vm::Atom Bodies::ColorTransform_construct(vm::VMObject* self, double redMultiplier, double greenMultiplier,
                                          double blueMultiplier, double alphaMultiplier, double redOffset,
                                          double greenOffset, double blueOffset, double alphaOffset, vm::MethodEnv* env)
{
    GeometryScript(env).setAll(self, {{"redMultiplier", redMultiplier},
                                      {"greenMultiplier", greenMultiplier},
                                      {"blueMultiplier", blueMultiplier},
                                      {"alphaMultiplier", alphaMultiplier},
                                      {"redOffset", redOffset},
                                      {"greenOffset", greenOffset},
                                      {"blueOffset", blueOffset},
                                      {"alphaOffset", alphaOffset}});
    return noValue();
}

// The offsets are not masked: one outside 0-255 spills into the neighbouring byte.
uint32_t Bodies::ColorTransform_get_color(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    const int32_t red = vm::doubleToInt32(script.get(self, "redOffset"));
    const int32_t green = vm::doubleToInt32(script.get(self, "greenOffset"));
    const int32_t blue = vm::doubleToInt32(script.get(self, "blueOffset"));
    return uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
}

// Alpha and the top byte are left alone.
vm::Atom Bodies::ColorTransform_set_color(vm::VMObject* self, uint32_t newColor, vm::MethodEnv* env)
{
    GeometryScript(env).setAll(self, {{"redMultiplier", 0},
                                      {"greenMultiplier", 0},
                                      {"blueMultiplier", 0},
                                      {"redOffset", double((newColor >> 16) & 0xFF)},
                                      {"greenOffset", double((newColor >> 8) & 0xFF)},
                                      {"blueOffset", double(newColor & 0xFF)}});
    return noValue();
}

// The receiver applied after second; per channel the offset is updated before the multiplier.
vm::Atom Bodies::ColorTransform_concat(vm::VMObject* self, vm::VMObject* second, vm::MethodEnv* env)
{
    GeometryScript script(env);
    static constexpr const char* channels[4][2] = {{"alphaMultiplier", "alphaOffset"},
                                                   {"redMultiplier", "redOffset"},
                                                   {"greenMultiplier", "greenOffset"},
                                                   {"blueMultiplier", "blueOffset"}};
    for (const auto& [multiplierName, offsetName] : channels) {
        const double offset = script.get(second, offsetName);
        const double multiplier = script.get(second, multiplierName);
        script.set(self, offsetName, script.get(self, offsetName) + script.get(self, multiplierName) * offset);
        script.set(self, multiplierName, script.get(self, multiplierName) * multiplier);
    }
    return noValue();
}

vm::String* Bodies::ColorTransform_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    GeometryScript script(env);
    return script.describe("(redMultiplier=",
                           {{"", script.get(self, "redMultiplier")},
                            {", greenMultiplier=", script.get(self, "greenMultiplier")},
                            {", blueMultiplier=", script.get(self, "blueMultiplier")},
                            {", alphaMultiplier=", script.get(self, "alphaMultiplier")},
                            {", redOffset=", script.get(self, "redOffset")},
                            {", greenOffset=", script.get(self, "greenOffset")},
                            {", blueOffset=", script.get(self, "blueOffset")},
                            {", alphaOffset=", script.get(self, "alphaOffset")}},
                           ")");
}

// The native keeps the display object; a null one raises TypeError 2007 there.
// --- Matrix3D, Utils3D ---

vm::Atom Bodies::Matrix3D_construct(vm::VMObject* self, vm::VMObject* v, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<Matrix3DObject*>(self)->ctor(v);
    return noValue();
}

vm::Atom Bodies::Utils3D_construct(vm::VMObject*, vm::MethodEnv*)
{
    return noValue();
}

// The native half made the default projection already.
vm::Atom Bodies::PerspectiveProjection_construct(vm::VMObject*, vm::MethodEnv*)
{
    return noValue();
}

vm::Atom Bodies::Transform_construct(vm::VMObject* self, vm::VMObject* displayObject, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<TransformObject*>(self)->ctor(displayObject);
    return noValue();
}

vm::Atom Bodies::Geometry_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    for (uint32_t classId : {ClassId::Point, ClassId::Rectangle, ClassId::Matrix, ClassId::Vector3D, ClassId::Orientation3D,
                             ClassId::Matrix3D, ClassId::PerspectiveProjection, ClassId::Utils3D, ClassId::ColorTransform,
                             ClassId::Transform})
        vm::BuiltinScript::defineClass(&frame, env, self, classId, {object});
    return noValue();
}

} // namespace api::playerApiFixtureGeometry
