/*
 * Configures a CAdBanner for the wizard and hands it out as a plain CWnd that the caller owns. The
 * settings must be in place before Create, because StartOnCreate makes the banner start inside
 * that call. StopWizardBanner casts the window back to reach Stop.
 */
#include "app/wizard_banner.h"

#include "banner/ad_banner.h"
#include "common/settings.h"
#include "platform/registry/registry.h"
#include "platform/user/window_styles.h"
#include "resources/resource.h"

namespace {

constexpr char kDefaultWebSite[] = "http://www.kestroworks.example/";

std::string WebSite() {
    HKEY key = nullptr;
    std::string site;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        site = ReadSettingString(key, "WebSite");
        RegCloseKey(key);
    }
    // A key that cannot be opened leaves site empty, so it gets the same default as an empty
    // value.
    return site.empty() ? kDefaultWebSite : site;
}

}  // namespace

std::unique_ptr<CWnd> MakeWizardBanner(CWnd* frame, const RECT& place) {
    auto banner = std::make_unique<CAdBanner>();
    banner->UserName = "Unbekannt";
    banner->GameId = "VeltPatch";
    banner->Sku = "Patch";
    banner->DefaultBitmapId = IDB_HEADER;
    banner->DefaultUrl = WebSite();
    banner->DefaultTooltip = "Goto the Zentrix website";
    banner->ShowDefaultPicture = true;
    banner->StartOnCreate = true;
    banner->SetFrame(AD_FRAME_SUNKEN, 2, CLR_NONE, nullptr);
    if (!banner->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, place, frame, 0)) {
        banner->Stop();
        return nullptr;
    }
    return banner;
}

void StopWizardBanner(CWnd* banner) {
    // The cast also gives null for a null banner, which is then ignored.
    if (auto* ad = dynamic_cast<CAdBanner*>(banner)) ad->Stop();
}
