/*
 * Checks two halves of one decision: which policy a renderer's name leads to, and which
 * environment variables that policy sets. Each test walks a table and traces the row, so a failure
 * names its case. The second test changes the process's real environment, so every row starts with
 * both variables unset and the last lines unset them again.
 */
#include "shell/acceleration_policy.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace shell {
namespace {

TEST(AccelerationPolicy, CompositingIsTurnedOffOnlyForMesasSoftwareRenderers) {
    struct Case {
        // Empty when no renderer name is known, which must leave WebKit's default in place.
        std::optional<std::string> renderer;
        AccelerationPolicy policy;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", AccelerationPolicy::Never},
        {"softpipe", AccelerationPolicy::Never},
        {"swrast", AccelerationPolicy::Never},
        {"LLVMPIPE", AccelerationPolicy::Never},
        // A GPU's name may mention LLVM (its shader compiler) without being software.
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", AccelerationPolicy::WebKitDefault},
        {"i915", AccelerationPolicy::WebKitDefault},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", AccelerationPolicy::WebKitDefault},
        {std::nullopt, AccelerationPolicy::WebKitDefault},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.renderer.value_or("no renderer"));
        EXPECT_EQ(acceleration_policy_for(each.renderer), each.policy);
    }
}

TEST(AccelerationPolicy, DrawingInSoftwareTellsGdkAndWebKitToSetUpNoGlOfTheirOwnUnlessTheUserSaidOtherwise) {
    struct Case {
        const char* name;
        AccelerationPolicy policy;
        const char* given_gdk_gl;
        const char* gdk_gl;
        const char* dmabuf;
    };
    const Case cases[] = {
        {"software", AccelerationPolicy::Never, nullptr, "disable", "1"},
        {"software, the user's GDK_GL", AccelerationPolicy::Never, "gles", "gles", "1"},
        {"a GPU", AccelerationPolicy::WebKitDefault, nullptr, nullptr, nullptr},
    };
    // A string built from a null pointer is undefined, so an unset variable gets a text of its
    // own, which also keeps it apart from one set to "".
    auto shown = [](const char* text) { return std::string(text != nullptr ? text : "(unset)"); };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ::unsetenv("GDK_GL");
        ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
        // The user's value has to be there before the call: the second row then shows "gles"
        // surviving while the DMA-BUF variable still becomes "1".
        if (each.given_gdk_gl != nullptr) ::setenv("GDK_GL", each.given_gdk_gl, 1);
        prepare_process_for(each.policy);
        EXPECT_EQ(shown(std::getenv("GDK_GL")), shown(each.gdk_gl));
        EXPECT_EQ(shown(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER")), shown(each.dmabuf));
    }
    ::unsetenv("GDK_GL");
    ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
}

}  // namespace
}  // namespace shell
