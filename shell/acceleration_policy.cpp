#include "shell/acceleration_policy.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/glib/launch_environment.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

// Mesa's software renderers, as GL names them ("llvmpipe (LLVM 15.0.6, 256 bits)") and as
// its DRI driver and GALLIUM_DRIVER name them.
constexpr std::array<std::string_view, 3> kSoftwareRenderers{"llvmpipe", "softpipe", "swrast"};

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool has_extension(const char* list, std::string_view name) {
    if (list == nullptr) return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const auto end = rest.find(' ');
        if (rest.substr(0, end) == name) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

bool forced_software() {
    const char* value = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0 && lower(value) != "false";
}

// The kernel driver behind a DRM device file ("/dev/dri/renderD128" → "i915").
std::string kernel_driver_of(const char* device_file) {
    const fs::path node = fs::path("/sys/class/drm") / fs::path(device_file).filename() / "device" / "driver";
    std::error_code failure;
    const fs::path driver = fs::read_symlink(node, failure);
    return failure ? std::string(device_file) : driver.filename().string();
}

}  // namespace

AccelerationPolicy acceleration_policy_for(const std::optional<std::string>& renderer) {
    if (!renderer) return AccelerationPolicy::WebKitDefault;
    const std::string name = lower(*renderer);
    for (std::string_view software : kSoftwareRenderers) {
        if (name.find(software) != std::string::npos) return AccelerationPolicy::Never;
    }
    return AccelerationPolicy::WebKitDefault;
}

std::optional<std::string> gl_renderer_name() {
    if (forced_software()) {
        const char* gallium = std::getenv("GALLIUM_DRIVER");
        return std::string(gallium != nullptr && gallium[0] != '\0' ? gallium : "llvmpipe");
    }
    // Listing EGL's devices reads what the kernel offers; it loads no GL driver, which is
    // what asking GL itself for its renderer would cost (hundreds of milliseconds and tens
    // of megabytes on the software path).
    if (!has_extension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_EXT_device_enumeration")) {
        return std::nullopt;
    }
    auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (query_devices == nullptr || query_string == nullptr) return std::nullopt;
    std::array<EGLDeviceEXT, 16> devices{};
    EGLint count = 0;
    if (!query_devices(static_cast<EGLint>(devices.size()), devices.data(), &count) || count <= 0) return std::nullopt;
    bool software = false;
    for (EGLint index = 0; index < count; ++index) {
        const char* extensions = query_string(devices[index], EGL_EXTENSIONS);
        if (has_extension(extensions, "EGL_MESA_device_software")) {
            software = true;
            continue;
        }
        // Only a device with a render node draws; a display-only one (a firmware frame
        // buffer) leaves the drawing to the software renderer.
        if (has_extension(extensions, "EGL_EXT_device_drm_render_node")) {
            const char* file = query_string(devices[index], EGL_DRM_RENDER_NODE_FILE_EXT);
            if (file != nullptr) return kernel_driver_of(file);
        }
    }
    // Mesa's DRI driver for its software device, as Mesa itself names it.
    if (software) return std::string("swrast");
    return std::nullopt;
}

void prepare_process_for(AccelerationPolicy policy) {
    if (policy != AccelerationPolicy::Never) return;
    // GDK picks GL-capable visuals through GLX as it opens the display; WebKit checks what
    // its GPU buffer path needs as its first web context is made. Neither is used when the
    // view draws without compositing.
    base::glib::set_own_variable("GDK_GL", "disable");
    base::glib::set_own_variable("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
}

void apply_acceleration_policy(WebKitSettings* settings, AccelerationPolicy policy) {
    if (policy == AccelerationPolicy::Never) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
}

}  // namespace shell
