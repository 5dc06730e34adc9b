sigarbor-signatures 1
title one class
bands 2
band b1
band b2
classes 1

class only
points 10
means 1.5 2.5
covariance
2
0.5 3
inverse
0.5217391304347825
-0.08695652173913042 0.34782608695652173
end
