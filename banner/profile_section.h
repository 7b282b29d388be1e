// One section of a profile file, read by key: the ad list's reader. An
// empty file path reads the system's default profile (WIN.INI).
#pragma once

#include <string>

class CProfileSection {
public:
    // A null argument counts as "".
    CProfileSection(const char* filePath, const char* section);

    const std::string& FilePath() const { return file_; }
    const std::string& Section() const { return section_; }

    // At most 1023 characters. A null section or file means the own one.
    std::string GetString(const char* key, const char* defaultValue, const char* section = nullptr,
                          const char* file = nullptr) const;
    int GetInt(const char* key, int defaultValue, const char* section = nullptr, const char* file = nullptr) const;
    // "TRUE", "T", "YES" or "Y" in any case, or exactly "1", are true.
    bool GetBool(const char* key, bool defaultValue, const char* section = nullptr,
                 const char* file = nullptr) const;

    static bool IsTrueText(const std::string& text);

private:
    std::string file_;
    std::string section_;
};
