/*
 * Answers GET requests from m_files, looked up at request time, so a later put or erase changes
 * the next answer.
 */
#include "support/FakePhotoHost.h"

FakePhotoHost::FakePhotoHost()
{
    server.onPrefix("GET", "/", [this](const FakeService::Request& request) {
        const auto found = m_files.constFind(request.path);
        if (found == m_files.constEnd())
            return FakeService::Reply::empty(404);
        const File& file = *found;
        // A scripted status wins over everything else: neither the headers nor the ETag are sent
        // with it.
        if (file.status)
            return FakeService::Reply::empty(*file.status);
        FakeService::Reply reply;
        reply.headers = file.headers;
        // A file without an ETag never gets a 304, whatever the request carries.
        if (file.etag && request.header("If-None-Match") == file.etag) {
            if (file.etagWithNotModified)
                reply.headers.append({"ETag", *file.etag});
            reply.status = 304;
            return reply;
        }
        if (file.etag)
            reply.headers.append({"ETag", *file.etag});
        reply.status = 200;
        reply.headers.prepend({"Content-Type", "image/png"});
        reply.body = file.bytes;
        return reply;
    });
}

QUrl FakePhotoHost::url(const QString& path) const
{
    QUrl url = server.origin();
    url.setPath(path);
    return url;
}
