#pragma once

#include "Support.h"

#include <string>

namespace faults {

// A tmpfs of a few pages or inodes, mounted for one test; needs root and a
// system that lets us mount. Mounted() says whether it worked, Why() why not.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& options);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    // Bytes in use, as the file system counts them.
    unsigned long long BytesUsed() const;
    // Mounts it again read-only; false if the system refuses.
    bool MakeReadOnly();

private:
    TempFolder m_folder;
    std::string m_path;
    bool m_mounted = false;
    std::string m_why;
};

} // namespace faults
