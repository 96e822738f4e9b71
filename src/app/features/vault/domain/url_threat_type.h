#pragma once

// What a URL-safety check found a URI to be.
enum class UrlThreatType { Malware, Phishing, UnwantedSoftware, HarmfulApplication, Unknown };
