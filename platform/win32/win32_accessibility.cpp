#include "platform/win32/win32_accessibility.h"

#include <initguid.h>  // the GUIDs of oleacc.h, defined here
#include <oleacc.h>

#include <string>

#include "platform/win32/win32_system_library.h"
#include "platform/win32/win32_text.h"

namespace vantrel::platform {

void Win32SpokenNames::give(const WindowDescription& description,
                            const std::vector<PlacedControl>& controls) {
    if (description.spokenNames.empty()) {
        return;
    }
    HMODULE ole = SystemLibrary(L"ole32.dll");
    auto begin = SystemFunction<HRESULT(WINAPI*)(LPVOID, DWORD)>(ole, "CoInitializeEx");
    auto create = SystemFunction<HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*)>(
        ole, "CoCreateInstance");
    auto end = SystemFunction<void(WINAPI*)()>(ole, "CoUninitialize");
    if (begin == nullptr || create == nullptr || end == nullptr) {
        return;
    }
    if (SUCCEEDED(begin(nullptr, COINIT_APARTMENTTHREADED))) {
        comEnd_ = end;
    }
    IAccPropServices* services = nullptr;
    if (FAILED(create(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                      reinterpret_cast<void**>(&services)))) {
        return;
    }
    for (const auto& [id, spoken] : description.spokenNames) {
        const std::wstring name = WideString(spoken);
        services->SetHwndPropStr(controls.at(id).handle, static_cast<DWORD>(OBJID_CLIENT),
                                 CHILDID_SELF, PROPID_ACC_NAME, name.c_str());
    }
    services_ = services;
}

void Win32SpokenNames::takeBack(std::span<const PlacedControl> controls) {
    if (services_ == nullptr) {
        return;
    }
    for (const PlacedControl& e : controls) {
        MSAAPROPID name = PROPID_ACC_NAME;
        services_->ClearHwndProps(e.handle, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &name,
                                  1);
    }
    services_->Release();
    services_ = nullptr;
}

void Win32SpokenNames::endCom() {
    if (comEnd_ != nullptr) {
        comEnd_();
        comEnd_ = nullptr;
    }
}

}  // namespace vantrel::platform
