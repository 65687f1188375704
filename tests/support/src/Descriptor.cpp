/*
 * Closes the descriptor unless it is -1, as after a move.
 */
#include <partwright/testing/Descriptor.h>

#include <unistd.h>

namespace partwright::testing {

Descriptor::~Descriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace partwright::testing
