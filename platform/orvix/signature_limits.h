// Limits shared by the signature readers and the set operations.
#ifndef ORVIX_SIGNATURE_LIMITS_H
#define ORVIX_SIGNATURE_LIMITS_H

#include <cstdint>
#include <string>

/* A covariance of 10000 bands is 800 MB: anything larger is a damaged file. */
inline constexpr int kMaxSignatureBands = 10000;
/* Text signature files are read whole; larger ones are refused before reading. */
inline constexpr int64_t kMaxSignatureFileBytes = int64_t{1} << 30;

/* Estimated bytes of a set of that many signatures, read and built. */
double SignatureSetBytes(int64_t signatures, int64_t bands, bool covariance);
/* False, and why in error, when such a set would exceed qmsc_MemoryBudget (and 16 MB). */
bool FitsReadBudget(int64_t signatures, int64_t bands, bool covariance, std::string &error);

#endif
