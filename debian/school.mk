# A school's build-time settings for the Tavlio package: the one place to set them.
#
# Uncomment and set the values below, then run `make deb`. Each value may also come
# from the environment (TAVLIO_SEAL_CONSTANT=... make deb), which wins over this
# file, or from a file of your own outside the source tree, named by
# TAVLIO_SCHOOL_SETTINGS=/path/to/school.mk, used instead of this one (handy for
# keeping the salt and seal constant out of a shared repository).
#
# Every installation of a school must use the same values: a recovery file or a
# delivered record is only recognised by a build with the same salt and seal
# constant. Left unset, the project's public defaults (src/config, CMakeLists.txt)
# are used and the build says so.

# 30 ASCII characters mixed into the recovery file's signature.
#TAVLIO_RECOVERY_SALT ?= change-me-30-ascii-characters!

# 17 ASCII characters used as the machine identifier when /etc/machine-id is unreadable.
#TAVLIO_FALLBACK_MACHINE_ID ?= skole-uten-maskin

# 33 ASCII characters mixed into the delivery seal (tavlio-check needs the same value).
#TAVLIO_SEAL_CONSTANT ?= change-me-33-ascii-characters-now

# Addresses of the two external dictionary buttons.
#TAVLIO_ORDNETT_URL ?= https://www.ordnett.no/
#TAVLIO_CLARIFY_URL ?= https://www.clarify.no/

# Tags in front of the log lines on standard output.
#TAVLIO_UI_LOG_TAG ?= [ui]
#TAVLIO_HOST_LOG_TAG ?= [host]
