# The one source of the program's version block: the host embeds it, the application reads it
# through the installed-version service, and the Windows resource file is generated from it.
set(MOXA_COMPANY "Quenbarrow")
set(MOXA_PRODUCT "Moxalune")
set(MOXA_DESCRIPTION "Moxalune - Inventory & POS")
set(MOXA_VERSION "1.0.6")
set(MOXA_BUILD "17")
set(MOXA_VERSION_TEXT "${MOXA_VERSION}+${MOXA_BUILD}")
# The service address a fresh install talks to; a saved address is kept only for the build that saved it.
set(MOXA_DEFAULT_SERVER_URL "https://app.moxalune.com" CACHE STRING "Default service address")
