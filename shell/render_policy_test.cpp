/*
 * Checks which acceleration policy follows from a renderer's name: the software renderers listed
 * get Never, while hardware names and a missing name keep WebKit's default.
 */
#include "shell/render_policy.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(RenderPolicy, CompositingIsTurnedOffOnlyForMesasSoftwareRenderers) {
    struct Case {
        std::optional<std::string> renderer;
        AccelerationPolicy policy;
    };
    // The upper-case entry requires matching that ignores case, and the radeonsi entry rules out a
    // search for "LLVM" alone. The empty optional stands for a renderer that could not be named.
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

}  // namespace
}  // namespace shell
