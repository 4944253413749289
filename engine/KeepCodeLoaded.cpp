#include "engine/KeepCodeLoaded.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

void keepThisCodeLoaded()
{
    static const bool kept = []
    {
       #if JUCE_WINDOWS
        HMODULE module = nullptr;
        return GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                   reinterpret_cast<LPCWSTR> (&keepThisCodeLoaded), &module) != 0;
       #else
        // Opening the module that is already loaded again, with RTLD_NODELETE, takes a reference
        // that is never given back and marks it never to be unloaded.
        Dl_info info {};
        if (dladdr (reinterpret_cast<void*> (&keepThisCodeLoaded), &info) == 0 || info.dli_fname == nullptr)
            return false;
        return dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
       #endif
    }();
    juce::ignoreUnused (kept);
}
