#pragma once

#include "common/base64.hpp"
