# The version of both programs, of their installer and of the package file names. The Makefile includes
# this file and CMake reads it; the build number goes up with every release of the same version.
QUILLO_VERSION := 1.17
QUILLO_BUILD := 1
QUILLO_COPYRIGHT_YEARS := 2026-2027
QUILLO_PUBLISHER := QuilloChat developers
