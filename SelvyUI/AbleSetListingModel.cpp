/*
 * Reads the chosen folders, on the file queue when there is one, and brings the answer back
 * through a queued call. The state is changed only by request and keep. The listing and the
 * folders it was read from are stored together, so a caller can tell which folders the lists
 * describe.
 */
#include "SelvyUI/AbleSetListingModel.h"

#include "foundation/HandedOver.h"
#include "library/AbleSetFolder.h"

#include <QPointer>
#include <QThreadPool>

namespace selvy::ui {

AbleSetListingModel::Listing AbleSetListingModel::list(const Folders& folders)
{
    Listing listing;
    listing.hasAbleSetFolder = folders.main && AbleSetFolder::locate(*folders.main).has_value();
    if (folders.canvases) listing.canvases = AbleSetFolder::canvasFiles(*folders.canvases);
    if (folders.settings) listing.settings = AbleSetFolder::partFiles(SoundLibrary::AbleSetTransfer::Part::settings, *folders.settings);
    return listing;
}

AbleSetListingModel::AbleSetListingModel(QThreadPool* fileQueue, QObject* parent) : QObject(parent), m_fileQueue(fileQueue) {}

void AbleSetListingModel::request(const Folders& folders)
{
    // With requests 1 and 2 both under way m_ticket is 2, so the answer carrying 1 is dropped and
    // m_pending stays true until 2 arrives.
    const uint64_t ticket = ++m_ticket;
    if (!m_fileQueue) {
        keep(folders, list(folders));
        return;
    }
    m_pending = true;
    QPointer<AbleSetListingModel> guard(this);
    selvy::startHandedOver(*m_fileQueue, [guard, folders, ticket] {
        Listing listing = list(folders);
        QMetaObject::invokeMethod(
            guard.data(),
            selvy::HandedOver([guard, folders, ticket, listing = std::move(listing)]() mutable {
                // A request made later wins: its answer is the one kept.
                if (!guard || ticket != guard->m_ticket) return;
                guard->m_pending = false;
                guard->keep(folders, std::move(listing));
            }),
            Qt::QueuedConnection);
    });
}

void AbleSetListingModel::keep(const Folders& folders, Listing listing)
{
    // Both members are set before the signal, so a slot calling describes() sees a matching pair.
    m_listing = std::move(listing);
    m_listedFolders = folders;
    emit listed();
}

}  // namespace selvy::ui
