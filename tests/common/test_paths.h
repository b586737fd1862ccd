// Where the tests find the checkout's files, their screenshot folder and the
// built programs. These paths differ between clones and build folders, so they
// are not compile definitions: each test program gets them from one generated
// source (velmora_test_paths in cmake/velmora.cmake), and every other test
// object compiles the same in any folder, which lets a shared compiler cache
// serve a fresh clone. Each program defines only the paths it was given.
#pragma once

namespace velmora::test::paths {

extern const char* const source_dir;         // the checkout
extern const char* const branding_dir;       // the checkout's branding/
extern const char* const screenshot_dir;     // screenshots of the window tests (in the build)
extern const char* const kit_reference_dir;  // the kit's reference images
extern const char* const cli_program;        // the built velmora-cli
extern const char* const window_program;     // the built velmora
extern const char* const demo_program;       // the built velmora-demo

}  // namespace velmora::test::paths
