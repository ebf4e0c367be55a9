// What every test unit parses first: the test framework and the common standard headers.
#pragma once

#include "std.h"

#include <gtest/gtest.h>
