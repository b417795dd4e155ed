#pragma once

// The forwarding values the app's forwarding work and its views share:
// loads, drops, landings and their outlines, track points, as the backend
// client defines them.

#include "quorvane_api/features/forwarding/forwarding_models.h"
