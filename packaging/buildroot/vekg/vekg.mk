################################################################################
#
# vekg
#
################################################################################

VEKG_VERSION = 1.0.0
VEKG_SOURCE = vekg-$(VEKG_VERSION).tar.gz
# No server holds the releases yet: the tarball of "make dist" goes into
# $(DL_DIR)/vekg/ by hand; an external tree that serves them names the
# address here.
VEKG_SITE = file://$(DL_DIR)/vekg
VEKG_LICENSE = MIT
VEKG_LICENSE_FILES = LICENSE
VEKG_INSTALL_STAGING = YES
VEKG_DEPENDENCIES = libpng zlib

# BUILD_SHARED_LIBS comes from the cmake-package infrastructure
# (BR2_STATIC_LIBS, BR2_SHARED_LIBS, BR2_SHARED_STATIC_LIBS); the archive of
# a shared build only where both kinds are asked for.
VEKG_CONF_OPTS = -DBUILD_TESTING=OFF

ifeq ($(BR2_SHARED_STATIC_LIBS),y)
VEKG_CONF_OPTS += -DVEKG_STATIC_ARCHIVE=ON
else
VEKG_CONF_OPTS += -DVEKG_STATIC_ARCHIVE=OFF
endif

ifeq ($(BR2_PACKAGE_VEKG_CLI),y)
VEKG_CONF_OPTS += -DVEKG_BUILD_CLI=ON
else
VEKG_CONF_OPTS += -DVEKG_BUILD_CLI=OFF
endif

$(eval $(cmake-package))
