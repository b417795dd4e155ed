#pragma once

// Declared with the criteria DAO, which shares their outbox steps.
#include "local_db/dao/log_match_criteria_dao.h"
