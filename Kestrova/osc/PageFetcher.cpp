/*
 * Tells whether a URL is valid, uses http or https and names a host.
 */
#include "osc/PageFetcher.h"

namespace kestrova {

bool isFetchableAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

}  // namespace kestrova
