// AES with a caller's key in OFB or CBC mode, under the system's fixed initialisation vector.
#pragma once

extern "C" {

// AES-128/192/256 chosen by aKeyLength (16, 24 or 32 bytes; another length gives 10008).
// aOfb non-zero: OFB over the whole input (the same call decrypts; aEncrypt is ignored);
// *aOutLength = aLength.
// aOfb zero, aEncrypt non-zero: CBC over the 4-byte little-endian length followed by the data,
// zero-filled to a multiple of 16; aOut must hold aLength + 4 rounded up to 16 bytes.
// aOfb zero, aEncrypt zero: CBC decryption of such a text (aOut must hold aLength bytes); 10001 when
// the input is not whole blocks or its length prefix does not fit; *aOutLength = the data length.
// Returns 0, 10005 for a null pointer, 10008 for a bad key or data length.
int RtCryptoEncrypt(char* aData, int aLength, char* aKey, int aKeyLength, int aEncrypt, void* aOut,
                    unsigned* aOutLength, unsigned char aOfb);

}  // extern "C"
