/*
 * Defines the abstract byte channel's destructor out of line, here.
 */
#include "foundation/serial_data_provider.h"

namespace foundation {

SerialDataProvider::~SerialDataProvider() = default;

}  // namespace foundation
