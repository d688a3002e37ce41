#include "player/core/script/PlayerErrorTexts.h"

#include <algorithm>
#include <iterator>

namespace player {

namespace {

struct ErrorText {
    int32_t id;
    const char* text;
};

// Sorted by id.
const ErrorText kEnglish[] = {
    {2000, "No active security context."},
    {2001, "Too few arguments were specified; got %1, %2 expected."},
    {2002, "Operation attempted on invalid socket."},
    {2003, "Invalid socket port number specified."},
    {2004, "One of the parameters is invalid."},
    {2005, "Parameter %1 is of the incorrect type. Should be type %2."},
    {2006, "The supplied index is out of bounds."},
    {2007, "Parameter %1 must be non-null."},
    {2008, "Parameter %1 must be one of the accepted values."},
    {2012, "%1 class cannot be instantiated."},
    {2013, "Feature can only be used in Skellan Authoring."},
    {2014, "Feature is not available at this time."},
    {2018, "System.exit is only available in the standalone Skellan Player."},
    {2022, "Class %1 must inherit from DisplayObject to link to a symbol."},
    {2023, "Class %1 must inherit from Sprite to link to the root."},
    {2024, "An object cannot be added as a child of itself."},
    {2025, "The supplied DisplayObject must be a child of the caller."},
    {2027, "Parameter %1 must be a non-negative number; got %2."},
    {2031, "Socket Error."},
    {2032, "Stream Error."},
    {2037, "Functions called in incorrect sequence, or earlier call was unsuccessful."},
    {2038, "File I/O Error."},
    {2041, "Only one file browsing session may be performed at a time."},
    {2044, "Unhandled %1:."},
    {2047, "Security sandbox violation: %1: %2 cannot access %3."},
    {2048, "Security sandbox violation: %1 cannot load data from %2."},
    {2052, "Only String arguments are permitted for allowDomain and allowInsecureDomain."},
    {2054, "The value of Security.exactSettings cannot be changed after it has been used."},
    {2066, "The Timer delay specified is out of range."},
    {2070, "Security sandbox violation: caller %1 cannot access Stage owned by %2."},
    {2071, "The Stage class does not implement this property or method."},
    {2078, "The name property of a Timeline-placed object cannot be modified."},
    {2079, "Classes derived from Bitmap can only be associated with defineBits characters (bitmaps)."},
    {2085, "Parameter %1 must be non-empty string."},
    {2086, "A setting in the ovs.cfg file prohibits this FileReference request."},
    {2087, "The FileReference.download() file name contains prohibited characters."},
    {2094, "Event dispatch recursion overflow."},
    {2097, "The FileFilter Array is not in the correct format."},
    {2108, "Scene %1 was not found."},
    {2109, "Frame label %1 not found in scene %2."},
    {2110, "The value of Security.disableQVM1Loading cannot be set unless the caller can access the stage and is in an QuillScript 3.0 SWF file."},
    {2122, "Security sandbox violation: %1: %2 cannot access %3. A policy file is required, but the checkPolicyFile flag was not set when this media was loaded."},
    {2123, "Security sandbox violation: %1: %2 cannot access %3. No policy files granted access."},
    {2126, "NetConnection object must be connected."},
    {2127, "FileReference POST data cannot be type ByteArray."},
    {2129, "Connection to %1 failed."},
    {2132, "NetConnection.connect cannot be called from a netStatus event handler."},
    {2133, "Callback %1 is not registered."},
    {2136, "The SWF file %1 contains invalid data."},
    {2145, "Cumulative length of requestHeaders must be less than 8192 characters."},
    {2146, "Security sandbox violation: %1 cannot call %2 because the HTML/container parameter allowNetworking has the value %3."},
    {2150, "An object cannot be added as a child to one of it's children (or children's children, etc.)."},
    {2152, "Full screen mode is not allowed."},
    {2154, "The NetStream Object is invalid.  This may be due to a failed NetConnection."},
    {2157, "Rejecting URL %1 because the 'asfunction:' protocol may only be used for link targets, not for networking APIs."},
    {2158, "The NetConnection Object is invalid.  This may be due to a dropped NetConnection."},
    {2174, "Only one download, upload, load or save operation can be active at a time on each FileReference."},
    {2176, "Certain actions, such as those that display a pop-up window, may only be invoked upon user interaction, for example by a mouse click or button press."},
    {2182, "Invalid fieldOfView value.  The value must be greater than 0 and less than 180."},
    {2183, "Scale values must not be zero."},
    {2186, "Invalid focalLength %1."},
    {2187, "Invalid orientation style %1.  Value must be one of 'Orientation3D.EULER_ANGLES', 'Orientation3D.AXIS_ANGLE', or 'Orientation3D.QUATERNION'."},
    {2188, "Invalid raw matrix. Matrix must be invertible."},
    {2189, "A Matrix3D can not be assigned to more than one DisplayObject."},
    {2193, "Security sandbox violation: %1: %2 cannot access %3."},
    {3205, "Only application-sandbox content can access this feature."},
    {3207, "Application-sandbox content cannot access this feature."},
    {3224, "Socket message too long"},
    {3225, "Cannot send data to a location when connected."},
    {3500, "The extension context does not have a method with the name %1."},
    {3501, "The extension context has already been disposed."},
    {3502, "The extension returned an invalid value."},
    {3503, "The extension was left in an invalid state."},
    {3615, "QGAL validation failed: Program size below minimum length for %1 program."},
    {3616, "QGAL validation failed: Not an QGAL program. Wrong magic byte for %1 program."},
    {3617, "QGAL validation failed: Bad QGAL version for %1 program. Current version is %2."},
    {3618, "QGAL validation failed: Bad QGAL program type identifier for %1 program."},
    {3619, "QGAL validation failed: Shader type must be either fragment or vertex for %1 program."},
    {3620, "QGAL validation failed: Invalid opcode, value out of range: %2 at token %3 of %1 program."},
    {3621, "QGAL validation failed: Invalid opcode, %2 is not implemented in this version at token %3 of %1 program."},
    {3622, "QGAL validation failed: Opcode %2 only allowed in fragment programs at token %3 of %1 program."},
    {3623, "QGAL validation failed: Block nesting underflow - EIF without opening IF condition. At token %3 of %1 program."},
    {3624, "QGAL validation failed: Block nesting overflow. Too many nested IF blocks. At token %3 of %1 program."},
    {3625, "QGAL validation failed: Bad QGAL source operands. Both are constants (this must be precomputed) at token %2 of %1 program."},
    {3626, "QGAL validation failed: Opcode %2, both operands are indirect reads at token %3 of %1 program."},
    {3627, "QGAL validation failed: Opcode %2 destination operand must be all zero at token %3 of %1 program."},
    {3628, "QGAL validation failed: The destination operand for the %2 instruction must mask w (use .xyz or less) at token %3 of %1 program."},
    {3629, "QGAL validation failed: Too many tokens (%2) for %1 program."},
    {3630, "Fragment shader type is not fragment."},
    {3631, "Vertex shader type is not vertex."},
    {3632, "QGAL linkage: Varying %1 is read in the fragment shader but not written to by the vertex shader."},
    {3633, "QGAL linkage: Varying %1 is only partially written to. Must write all four components."},
    {3634, "QGAL linkage: Fragment output needs to write to all components."},
    {3635, "QGAL linkage: Vertex output needs to write to all components."},
    {3636, "QGAL validation failed: Unused operand is not set to zero for %2 at token %3 of %1 program."},
    {3637, "QGAL validation failed: Sampler registers only allowed in fragment programs for %2 at token %3 of %1 program."},
    {3638, "QGAL validation failed: Sampler register only allowed as second operand in texture instructions for %2 at token %3 of %1 program."},
    {3639, "QGAL validation failed: Indirect addressing only allowed in vertex programs for %2 at token %3 of %1 program."},
    {3640, "QGAL validation failed: Indirect addressing only allowed into constant registers for %2 at token %3 of %1 program."},
    {3641, "QGAL validation failed: Indirect addressing not allowed for this operand in this instruction for %2 at token %3 of %1 program."},
    {3642, "QGAL validation failed: Indirect source type must be attribute, constant or temporary for %2 at token %3 of %1 program."},
    {3643, "QGAL validation failed: Indirect addressing fields must be zero for direct addressing for %2 at token %3 of %1 program."},
    {3644, "QGAL validation failed: Varying registers can only be read in fragment programs for %2 at token %3 of %1 program."},
    {3645, "QGAL validation failed: Attribute registers can only be read in vertex programs for %2 at token %3 of %1 program."},
    {3646, "QGAL validation failed: Can not read from output register for %2 at token %3 of %1 program."},
    {3647, "QGAL validation failed: Temporary register read without being written to for %2 at token %3 of %1 program."},
    {3648, "QGAL validation failed: Temporary register component read without being written to for %2 at token %3 of %1 program."},
    {3649, "QGAL validation failed: Sampler registers can not be written to for %2 at token %3 of %1 program."},
    {3650, "QGAL validation failed: Varying registers can only be written in vertex programs for %2 at token %3 of %1 program."},
    {3651, "QGAL validation failed: Attribute registers can not be written to for %2 at token %3 of %1 program."},
    {3652, "QGAL validation failed: Constant registers can not be written to for %2 at token %3 of %1 program."},
    {3653, "QGAL validation failed: Destination writemask is zero for %2 at token %3 of %1 program."},
    {3654, "QGAL validation failed: Reserve bits should be zero for %2 at token %3 of %1 program."},
    {3655, "QGAL validation failed: Unknown register type for %2 at token %3 of %1 program."},
    {3656, "QGAL validation failed: Sampler register index out of bounds for %2 at token %3 of %1 program."},
    {3657, "QGAL validation failed: Varying register index out of bounds for %2 at token %3 of %1 program."},
    {3658, "QGAL validation failed: Attribute register index out of bounds for %2 at token %3 of %1 program."},
    {3659, "QGAL validation failed: Constant register index out of bounds for %2 at token %3 of %1 program."},
    {3660, "QGAL validation failed: Output register index out of bounds for %2 at token %3 of %1 program."},
    {3661, "QGAL validation failed: Temporary register index out of bounds for %2 at token %3 of %1 program."},
    {3662, "QGAL validation failed: Cube map samplers must set wrapping to clamp mode for %2 at token %3 of %1 program."},
    {3664, "QGAL validation failed: Unknown sampler dimension %4 for %2 at token %3 of %1 program."},
    {3665, "QGAL validation failed: Unknown filter mode in sampler: %4 for %2 at token %3 of %1 program."},
    {3666, "QGAL validation failed: Unknown mipmap mode in sampler: %4 for %2 at token %3 of %1 program."},
    {3667, "QGAL validation failed: Unknown wrapping mode in sampler: %4 for %2 at token %3 of %1 program."},
    {3668, "QGAL validation failed: Unknown special flag used in sampler: %4 for %2 at token %3 of %1 program."},
    {3669, "Bad input size."},
    {3670, "Buffer too big."},
    {3671, "Buffer has zero size."},
    {3681, "Texture size is zero."},
    {3682, "Texture size not a power of two."},
    {3683, "Texture too big (max is %1x%1)."},
    {3685, "Could not create renderer."},
    {3688, "You must add an event listener for the context3DCreate event before requesting a new Context3D."},
    {3689, "You can not swizzle second operand for %2 at token %3 of %1 program."},
    {3693, "QGAL validation failed: Sampler register must be used for second operand in texture instructions for %2 at token %3 of %1 program."},
    {3694, "The object was disposed by an earlier call of dispose() on it."},
    {3696, "QGAL validation failed: Second use of sampler register needs to specify the exact same properties. At token %3 of %1 program."},
    {3701, "The output color register can not use a write mask. All components must be written."},
    {3702, "Context3D not available."},
    {3703, "QGAL validation failed: Source swizzle must be scalar (one of: xxxx, yyyy, zzzz, wwww) for %2 at token %3 of %1 program."},
    {3705, "Cubemap texture too big (max is 1024x1024)."},
    {3708, "Feature not available on this platform."},
    {3711, "The streaming levels is too large."},
    {3715, "Too many instructions used in native shader. Detected %3 but can only support %2 for %1 program."},
    {3716, "Too many ALU instructions in native shader. Detected %3 but can only support %2 for %1 program."},
    {3717, "Too many texture instructions in native shader. Detected %3 but can only support %2 for %1 program."},
    {3718, "Too many constants used in native shader. Detected %3 but can only support %2 for %1 program."},
    {3719, "Too many temporary registers used in native shader. Detected %3 but can only support %2 for %1 program."},
    {3720, "Too many varying registers used in native shader. Detected %3 but can only support %2 for %1 program."},
    {3721, "Too many indirect texture reads in native shader. Detected %3 but can only support %2 for %1 program."},
    {3722, "Event.FRAME_LABEL event can only be registered with FrameLabel object."},
    {3725, "The requested QGAL version (%2) is not valid under the Context3D profile. For example QGAL version 2 requires standard profile."},
    {3726, "QGAL validation failed: Opcode %2 requires QGAL version to be at least 2, at token %3 of %1 program."},
    {3731, "This feature is not available within this context."},
    {3739, "QGAL validation failed: Open conditional block at end of %1 program."},
    {3741, "QGAL validation failed: TEX instructions in an if block can not use computed texture coordinates. Either use interpolated texture coordinates or use the TED instruction instead. At token %3 of %1 program."},
    {3742, "QGAL validation failed: DDX and DDY opcodes are not allowed inside conditional blocks. At token %3 of %1 program."},
    {3744, "QGAL validation failed: Color output written to multiple times. At token %3 of %1 program."},
    {3748, "QGAL validation failed: Empty conditional branch in QGAL of %1 program."},
    {3749, "QGAL validation failed: Depth output register index out of bounds for %2 at token %3 of %1 program."},
    {3750, "QGAL validation failed: Depth output register is only available in fragment programs."},
    {3751, "QGAL validation failed: Output registers can not be written inside conditionals."},
    {3752, "QGAL validation failed: Broken else chain."},
    {3756, "QGAL validation failed: Depth output must set only x as a write mask. At token %3 of %1 program."},
    {3757, "QGAL validation failed: Vertex and fragment program need to have the same version."},
    {3758, "QGAL validation failed: Conditional source are exactly the same, condition is constant. At token %3 of %1 program."},
    {3770, "ColorOutputIndex must be in the range [0..3]."},
    {3771, "2D textures need to have surfaceSelector = 0."},
    {3772, "Cube textures need to have surfaceSelector [0..5]."},
    {3773, "Rectangle textures need to have surfaceSelector = 0."},
    {3775, "QGAL validation failed: Non-consecutive slots are not allowed."},
    {3780, "Requested width of backbuffer is not in allowed range %1 to %2."},
    {3781, "Requested height of backbuffer is not in allowed range %1 to %2."},
};

} // namespace

const char* playerErrorText(int32_t errorId, int32_t language)
{
    if (language != 0)
        return nullptr;
    const auto found = std::lower_bound(std::begin(kEnglish), std::end(kEnglish), errorId,
                                        [](const ErrorText& entry, int32_t id) { return entry.id < id; });
    return found != std::end(kEnglish) && found->id == errorId ? found->text : nullptr;
}

const char* playerErrorLanguageCode(int32_t language)
{
    return language == 0 ? "en" : nullptr;
}

std::string fillErrorPlaceholders(const std::string& text, const std::string* const* arguments, int32_t count)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next >= '1' && next <= '8') {
            const int32_t index = next - '1';
            if (index < count && arguments[index])
                out += *arguments[index];
        }
    }
    return out;
}

} // namespace player
