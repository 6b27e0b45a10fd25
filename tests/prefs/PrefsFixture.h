// Every preference test works in a fresh temporary directory with a store as at start-up.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "prefs/PlayerPref.h"
#include "support/TempWorkDir.h"

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override { PlayerPref::ResetForTesting(); }
    void TearDown() override { PlayerPref::ResetForTesting(); }

    static constexpr const char* kFile = "Resources/PlayerPref.xml";
    std::string FileText() const { return dir.ReadFile(kFile); }
    // Writes the file, or a document whose root holds the given tables.
    void WriteFile(const std::string& text) const { dir.WriteFile(kFile, text); }
    void WriteRoot(const std::string& tables) const { WriteFile("<PlayerPref>" + tables + "</PlayerPref>\n"); }
    // Saves, forgets everything and loads the file again, as the next run would.
    static void SaveAndReload() {
        PlayerPref::Save();
        PlayerPref::ResetForTesting();
        PlayerPref::Load();
    }

    testing_support::TempWorkDir dir;
};
