# The Debian package (scripts/package): the program and its desktop files under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vardextools)
set(CPACK_PACKAGE_VENDOR "Vardex Systems")
set(CPACK_PACKAGE_CONTACT "VardexTools developers <vardextools@vardex.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure and watch a Vardex controller")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "VardexTools talks to a Vardex controller, a remote input/output unit with a\n"
    "GSM modem, over its USB serial line: it reads and changes the controller's\n"
    "settings, switches its outputs, shows its inputs and sensors live, and keeps\n"
    "what the controller sends in a console. The interface is in Polish.\n"
    "vardexctl does the same work from scripts, without a display: it reads and\n"
    "compares settings, shows the readings and sends commands.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://vardex.example")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# dpkg-shlibdeps names the runtime packages of the libraries the program links; jsoncpp's is
# named as well, since the settings documents cannot be read without it, and Qt's SQLite driver,
# a plugin no link names, which keeps the configuration history.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libjsoncpp25, libqt6sql6-sqlite")
# Qt's own Polish texts for the standard dialogs; without them the buttons read in English. The
# PostgreSQL driver, for a history shared by several benches.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, libqt6sql6-psql")
# vardexctl's completion is loaded by bash-completion.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)

include(CPack)
