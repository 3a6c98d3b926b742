// Material Icons glyphs of the menu and account pages that the kit's icon table does not name.
#pragma once

#include "app/widgets/ui.h"

namespace menu_icons {

// Entries built from a char32_t are raw code points. The other entries take their point from
// kit::ui::Icon, so a change to that enum moves them too.
inline constexpr ui::Glyph bed{char32_t(0xefdf)};
inline constexpr ui::Glyph restaurant{char32_t(0xe56c)};
// From here on, most glyphs only rename kit::ui::Icon entries under this namespace.
inline constexpr ui::Glyph pointOfSale{kit::ui::Icon::PointOfSale};
inline constexpr ui::Glyph wallet{kit::ui::Icon::AccountBalanceWallet};
inline constexpr ui::Glyph cloudUpload{kit::ui::Icon::CloudUpload};
inline constexpr ui::Glyph print{kit::ui::Icon::Print};
inline constexpr ui::Glyph inventory{kit::ui::Icon::Inventory2};
inline constexpr ui::Glyph tune{kit::ui::Icon::Tune};
inline constexpr ui::Glyph shipping{kit::ui::Icon::LocalShipping};
inline constexpr ui::Glyph factCheck{kit::ui::Icon::FactCheck};
inline constexpr ui::Glyph addBox{kit::ui::Icon::AddBox};
inline constexpr ui::Glyph receiptLong{kit::ui::Icon::ReceiptLong};
inline constexpr ui::Glyph assignmentReturn{kit::ui::Icon::AssignmentReturn};
inline constexpr ui::Glyph people{kit::ui::Icon::People};
// Two more raw code points among the kit entries; nothing here checks them against kit::ui::Icon.
inline constexpr ui::Glyph requestQuote{char32_t(0xf1b6)};
inline constexpr ui::Glyph insights{char32_t(0xf092)};
inline constexpr ui::Glyph shoppingCart{kit::ui::Icon::ShoppingCart};
inline constexpr ui::Glyph storefront{kit::ui::Icon::Storefront};
inline constexpr ui::Glyph lock{kit::ui::Icon::Lock};
// bell uses the kit's Notifications entry, so its name differs from the entry it draws.
inline constexpr ui::Glyph bell{kit::ui::Icon::Notifications};
inline constexpr ui::Glyph globe{char32_t(0xe894)};
inline constexpr ui::Glyph supportAgent{kit::ui::Icon::SupportAgent};
inline constexpr ui::Glyph logout{kit::ui::Icon::Logout};
inline constexpr ui::Glyph info{kit::ui::Icon::Info};
inline constexpr ui::Glyph systemUpdate{kit::ui::Icon::SystemUpdate};
inline constexpr ui::Glyph pendingActions{kit::ui::Icon::PendingActions};
inline constexpr ui::Glyph error{kit::ui::Icon::Error};
inline constexpr ui::Glyph checkCircle{kit::ui::Icon::CheckCircle};
inline constexpr ui::Glyph place{kit::ui::Icon::Place};
inline constexpr ui::Glyph phone{kit::ui::Icon::Phone};
// A raw code point, like bed and globe.
inline constexpr ui::Glyph building{char32_t(0xe0af)};
inline constexpr ui::Glyph receipt{kit::ui::Icon::Receipt};
// swap draws the kit's SwapHoriz entry.
inline constexpr ui::Glyph swap{kit::ui::Icon::SwapHoriz};
inline constexpr ui::Glyph edit{kit::ui::Icon::Edit};
// downloadDone, verified and download are all raw code points rather than kit entries.
inline constexpr ui::Glyph downloadDone{char32_t(0xf091)};
inline constexpr ui::Glyph verified{char32_t(0xef76)};
inline constexpr ui::Glyph download{char32_t(0xf090)};
inline constexpr ui::Glyph pin{kit::ui::Icon::Pin};
inline constexpr ui::Glyph fingerprint{kit::ui::Icon::Fingerprint};
// deleteForever draws the kit's plain Delete entry, so a change to that entry changes this glyph
// too.
inline constexpr ui::Glyph deleteForever{kit::ui::Icon::Delete};
inline constexpr ui::Glyph visibility{kit::ui::Icon::Visibility};
inline constexpr ui::Glyph visibilityOff{kit::ui::Icon::VisibilityOff};
inline constexpr ui::Glyph moreVert{kit::ui::Icon::MoreVert};
inline constexpr ui::Glyph chevronRight{kit::ui::Icon::ChevronRight};
inline constexpr ui::Glyph arrowBack{kit::ui::Icon::ArrowBack};

}  // namespace menu_icons
