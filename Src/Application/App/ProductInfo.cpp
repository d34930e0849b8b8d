/*
 * Keeps the program's display name and version in one instance built on first use, and composes
 * the state file's current and older paths.
 */
#include "App/ProductInfo.h"

#include "Paths.h"

#ifndef VELLUMIN_VERSION
#define VELLUMIN_VERSION "2.1.0.0"
#endif

ProductInfo& ProductInfo::instance()
{
    static ProductInfo info;
    return info;
}

ProductInfo::ProductInfo() : displayName_("Vellumin Free"), version_(VELLUMIN_VERSION) {}

std::string ProductInfo::stateFilePath() const
{
    std::string folder = paths::applicationDataDir() + "/Tessavo/" + displayName_ + "/ 2";
    // Runs on every call, so the folder exists before the path is returned.
    paths::makeDirectories(folder);
    return folder + "/VelluminAppState.bin";
}

std::string ProductInfo::legacyStateFilePath() const
{
    return paths::applicationDataDir() + "/Tessavo/Vellumin-Free/ 2/VelluminAppState.bin";
}
