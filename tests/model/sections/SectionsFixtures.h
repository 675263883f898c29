#pragma once

#include "sections/SectionsTimeline.h"

namespace kestrova::sections::fixtures {

/// A plain-stems song at `bpm` in the meter `timeSig` ("4:4" as the job stores it), no sections.
inline ConvertJob stemFolderJob(const char* timeSig = "4:4", double bpm = 120)
{
    ConvertJob job;
    job.isManual = true;
    job.meta.timeSig = timeSig;
    job.meta.bpm = bpm;
    return job;
}

/// A mix of `seconds` whose places sit `spacing` beats apart.
inline TimelineSource mixOf(double seconds, double spacing = 0.5)
{
    TimelineSource source;
    source.fileDuration = music::Seconds(seconds);
    source.placeSpacing = spacing;
    return source;
}

/// The timeline of `job` over a mix of `mixSeconds`.
inline SectionsTimeline timelineOf(const ConvertJob& job, double mixSeconds = 60, double spacing = 0.5)
{
    return SectionsTimeline(job, mixOf(mixSeconds, spacing));
}

}  // namespace kestrova::sections::fixtures
