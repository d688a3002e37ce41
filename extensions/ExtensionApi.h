#pragma once

/* The C interface that native extension code calls. Every function except
   ext_dispatch_status_async works only on a thread inside an extension call; all report a result
   code and never throw. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    EXT_OK = 0,
    EXT_INVALID_OBJECT = 2,
    EXT_TYPE_MISMATCH = 3,
    EXT_SCRIPT_EXCEPTION = 4,
    EXT_INVALID_ARGUMENT = 5,
    EXT_WRONG_THREAD = 7,
    EXT_ILLEGAL_STATE = 8
} ext_result;

/* A script value as its 64-bit tagged word; 0 is null. */
typedef uint64_t ext_value;
/* The opaque handle of one extension context. */
typedef void* ext_context;

typedef ext_value (*ext_function)(ext_context context, void* functionData, uint32_t argumentCount,
                                  ext_value* arguments);

typedef struct {
    const uint8_t* name;
    void* functionData;
    ext_function function;
} ext_named_function;

typedef void (*ext_context_initializer)(void* extensionData, const uint8_t* contextType, ext_context context,
                                        uint32_t* functionCount, const ext_named_function** functions);
typedef void (*ext_context_finalizer)(ext_context context);
typedef void (*ext_initializer)(void** extensionData, ext_context_initializer* contextInitializer,
                                ext_context_finalizer* contextFinalizer);
typedef void (*ext_finalizer)(void* extensionData);

typedef struct {
    uint32_t width;
    uint32_t height;
    uint32_t hasAlpha;
    uint32_t isPremultiplied;
    uint32_t lineStride32;
    uint32_t isInvertedY;
    uint32_t* bits32;
} ext_bitmap_info;

ext_result ext_get_context_data(ext_context context, void** out);
ext_result ext_set_context_data(ext_context context, void* data);

ext_result ext_object_to_int32(ext_value value, int32_t* out);
ext_result ext_object_to_uint32(ext_value value, uint32_t* out);
ext_result ext_object_to_double(ext_value value, double* out);
ext_result ext_object_to_bool(ext_value value, uint32_t* out);
ext_result ext_object_to_utf8(ext_value value, uint32_t* length, const uint8_t** text);

ext_result ext_new_int32(int32_t number, ext_value* out);
ext_result ext_new_uint32(uint32_t number, ext_value* out);
ext_result ext_new_double(double number, ext_value* out);
ext_result ext_new_bool(uint32_t flag, ext_value* out);
ext_result ext_new_utf8(uint32_t length, const uint8_t* text, ext_value* out);

ext_result ext_acquire_bitmap(ext_value bitmap, ext_bitmap_info* out);
ext_result ext_release_bitmap(ext_value bitmap);

ext_result ext_array_length(ext_value array, uint32_t* out);
ext_result ext_array_element(ext_value array, uint32_t index, ext_value* out);

ext_result ext_dispatch_status_async(ext_context context, const uint8_t* code, const uint8_t* level);

#ifdef __cplusplus
}
#endif
