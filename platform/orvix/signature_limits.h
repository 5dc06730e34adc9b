// Limits shared by the signature readers and the set operations.
#ifndef ORVIX_SIGNATURE_LIMITS_H
#define ORVIX_SIGNATURE_LIMITS_H

#include <cstdint>

/* A covariance of 10000 bands is 800 MB: anything larger is a damaged file. */
inline constexpr int kMaxSignatureBands = 10000;
/* Text signature files are read whole; larger ones are refused before reading. */
inline constexpr int64_t kMaxSignatureFileBytes = int64_t{1} << 30;

#endif
