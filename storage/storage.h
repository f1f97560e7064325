// The storage discipline every part of Purrnote relies on.
#pragma once

#include "storage/access.h"
#include "storage/errors.h"
#include "storage/files.h"
#include "storage/handles.h"
#include "storage/model.h"
#include "storage/recording_details.h"
#include "storage/recording_files.h"
#include "storage/recording_names.h"
#include "storage/result_json.h"
#include "storage/settings.h"
#include "storage/sha256.h"
#include "storage/text.h"
#include "storage/titles.h"
#include "storage/transcript.h"
#include "storage/transcript_package.h"
