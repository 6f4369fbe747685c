#include "host/seams.h"

namespace host {

Seams Seam;

}  // namespace host
