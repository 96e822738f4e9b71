#pragma once

// What a URL-safety check found a URI to be.
enum class UrlThreatType { malware, phishing, unwantedSoftware, harmfulApplication, unknown };
