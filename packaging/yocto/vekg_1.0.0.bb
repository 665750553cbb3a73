SUMMARY = "Statistics graphs as 8-bit palette PNG files"
DESCRIPTION = "libvekg draws statistics graphs (a week of line statistics, a value \
history, a temperature history, a powerline scatter graph) and writes them as 8-bit \
palette PNG or BMP files, through a plain C interface. The vekg command draws them \
from samples in files or on standard input."
SECTION = "libs"
LICENSE = "MIT"
LIC_FILES_CHKSUM = "file://LICENSE;md5=d55d2c724e7e1f8bf5e96a56c7ba9a15"

DEPENDS = "libpng zlib"

# No server holds the releases yet: the tarball of "make dist" lies beside
# this recipe (files/); a layer that serves them sets VEKG_SRC_URI.
VEKG_SRC_URI ??= "file://vekg-${PV}.tar.gz"
SRC_URI = "${VEKG_SRC_URI}"
SRC_URI[sha256sum] = "8fa88e8f50a4ded3cf48016598faef9f2eaee1ed0b401e697138e8d5e12b302a"

S = "${WORKDIR}/vekg-${PV}"

inherit cmake pkgconfig bash-completion

# cli: the vekg command, in its own package vekg-cli; static: libvekg.a
# beside the shared library, in vekg-staticdev.
PACKAGECONFIG ??= "cli"
PACKAGECONFIG[cli] = "-DVEKG_BUILD_CLI=ON,-DVEKG_BUILD_CLI=OFF"
PACKAGECONFIG[static] = "-DVEKG_STATIC_ARCHIVE=ON,-DVEKG_STATIC_ARCHIVE=OFF"

EXTRA_OECMAKE = "-DBUILD_TESTING=OFF -DBUILD_SHARED_LIBS=ON"

PACKAGES =+ "${PN}-cli"
FILES:${PN}-cli = "${bindir}/vekg"
RDEPENDS:${PN}-cli = "${PN}"
RDEPENDS:${PN}-bash-completion:append = " ${PN}-cli"
