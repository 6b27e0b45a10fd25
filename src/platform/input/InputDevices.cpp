// The current input devices: the SDL devices, made at first use, or the object a test installed.
#include "platform/input/InputDevices.h"

#include "platform/input/SdlInputDevices.h"

namespace platform {
namespace {

InputDevices* g_Installed = nullptr;

InputDevices& SdlDevices() {
    // Never destroyed: its event watch must outlive every static object that may still read
    // input at exit, and SDL may already be shut down by then.
    static SdlInputDevices* devices = new SdlInputDevices();
    return *devices;
}

}  // namespace

InputDevices& Devices() { return g_Installed ? *g_Installed : SdlDevices(); }

InputDevices* SetDevices(InputDevices* devices) {
    InputDevices* previous = g_Installed;
    g_Installed = devices;
    return previous;
}

}  // namespace platform
