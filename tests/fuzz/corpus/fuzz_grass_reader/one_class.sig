1
#one class
b1 b2 
#only
10
1.5 2.5 
2 
0.5 3 
