// Material Icons glyphs of the menu and account pages that the kit's icon table does not name.
#pragma once

#include "app/widgets/ui.h"

namespace menu_icons {

// Each constant wraps one codepoint as a constexpr ui::Glyph, so it is built at compile time; the
// menu page passes its .codepoint to kit::ui::iconPixmap or kit::ui::icon. The run from bed to
// shoppingCart marks the menu page's Sell, Stock, Business and "On the web" tiles, in that order.
inline constexpr ui::Glyph bed{char32_t(0xefdf)};
inline constexpr ui::Glyph restaurant{char32_t(0xe56c)};
inline constexpr ui::Glyph pointOfSale{char32_t(0xf17e)};
inline constexpr ui::Glyph wallet{char32_t(0xe850)};
inline constexpr ui::Glyph cloudUpload{char32_t(0xe2c3)};
inline constexpr ui::Glyph print{char32_t(0xe8ad)};
inline constexpr ui::Glyph inventory{char32_t(0xe1a1)};
inline constexpr ui::Glyph tune{char32_t(0xe429)};
inline constexpr ui::Glyph shipping{char32_t(0xe558)};
inline constexpr ui::Glyph factCheck{char32_t(0xf0c5)};
inline constexpr ui::Glyph addBox{char32_t(0xe146)};
inline constexpr ui::Glyph receiptLong{char32_t(0xef6e)};
inline constexpr ui::Glyph assignmentReturn{char32_t(0xe860)};
inline constexpr ui::Glyph people{char32_t(0xe7fb)};
inline constexpr ui::Glyph requestQuote{char32_t(0xf1b6)};
inline constexpr ui::Glyph insights{char32_t(0xf092)};
inline constexpr ui::Glyph shoppingCart{char32_t(0xe8cc)};
inline constexpr ui::Glyph storefront{char32_t(0xea12)};
// storefront through logout mark the Account section's tiles; the tile using lock is added only
// while the app lock is enabled.
inline constexpr ui::Glyph lock{char32_t(0xe897)};
inline constexpr ui::Glyph bell{char32_t(0xe7f4)};
inline constexpr ui::Glyph globe{char32_t(0xe894)};
inline constexpr ui::Glyph supportAgent{char32_t(0xf0e2)};
inline constexpr ui::Glyph logout{char32_t(0xe9ba)};
// info and systemUpdate mark the App section's "About" and "Update app" tiles.
inline constexpr ui::Glyph info{char32_t(0xe88e)};
inline constexpr ui::Glyph systemUpdate{char32_t(0xe62a)};
inline constexpr ui::Glyph pendingActions{char32_t(0xf1bb)};
inline constexpr ui::Glyph error{char32_t(0xe000)};
inline constexpr ui::Glyph checkCircle{char32_t(0xe86c)};
// place, phone, building and receipt mark the business sheet's rows for the branch, phone, address
// and tax number; swap and edit go on its two buttons.
inline constexpr ui::Glyph place{char32_t(0xe55f)};
inline constexpr ui::Glyph phone{char32_t(0xe0cd)};
inline constexpr ui::Glyph building{char32_t(0xe0af)};
inline constexpr ui::Glyph receipt{char32_t(0xe8b0)};
inline constexpr ui::Glyph swap{char32_t(0xe8d4)};
inline constexpr ui::Glyph edit{char32_t(0xe3c9)};
inline constexpr ui::Glyph downloadDone{char32_t(0xf091)};
inline constexpr ui::Glyph verified{char32_t(0xef76)};
inline constexpr ui::Glyph download{char32_t(0xf090)};
inline constexpr ui::Glyph pin{char32_t(0xf045)};
inline constexpr ui::Glyph fingerprint{char32_t(0xe90d)};
inline constexpr ui::Glyph deleteForever{char32_t(0xe872)};
inline constexpr ui::Glyph visibility{char32_t(0xe8f4)};
inline constexpr ui::Glyph visibilityOff{char32_t(0xe8f5)};
inline constexpr ui::Glyph moreVert{char32_t(0xe5d4)};
// Drawn at 22 px at the right end of the menu page's user card.
inline constexpr ui::Glyph chevronRight{char32_t(0xe5cc)};
inline constexpr ui::Glyph arrowBack{char32_t(0xe5c4)};

}  // namespace menu_icons
