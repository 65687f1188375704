#pragma once

#include <string>

namespace partwright::testing {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes, however deep its tree or long its paths and
// whatever permissions a test left on it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Path() + "/" + name
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace partwright::testing
